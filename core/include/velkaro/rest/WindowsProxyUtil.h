#pragma once

#include "velkaro/rest/ChromeUrl.h"
#include "velkaro/rest/ProxySettings.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Velkaro {

// Which proxy, if any, the user's system proxy settings give for one URL.
// One object serves one request.
class WindowsProxyUtil
{
public:
    // Uses the process-wide settings source (ProxySettings::current).
    WindowsProxyUtil();
    explicit WindowsProxyUtil(std::shared_ptr<const ProxySettings> settings);
    virtual ~WindowsProxyUtil() = default;

    // True when a proxy applies to url (UTF-8); proxy() and bypass() then
    // hold what was found.
    bool detect(const char* url);

    // The proxy for libcurl: with both user and password set, the proxy with
    // the URL-escaped credentials in front of its host ("user:password@"),
    // otherwise the proxy alone.
    const std::string& proxyString(const char* user, const char* password);

    const std::string& proxy() const { return m_proxy; }
    const std::string& bypass() const { return m_bypass; }

    // Automatic discovery (configUrl null) or the given auto-configuration
    // script for url.
    bool getProxyForUrl(const std::string& url, const char* configUrl, ProxyLookup& info) const;

    static bool isBypassed(const Chrome::Url& url, const std::string& list, char separator);
    static bool matchBypassEntry(const Chrome::Url& url, const char* entry, std::size_t length);
    static bool wildcardMatch(const char* text, const char* pattern);

private:
    std::shared_ptr<const ProxySettings> m_settings;
    std::string m_proxy;
    std::string m_bypass;
    std::string m_result;
};

} // namespace Velkaro
