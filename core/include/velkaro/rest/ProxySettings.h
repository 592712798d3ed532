#pragma once

#include <memory>
#include <string>

namespace Velkaro {

// The user's proxy configuration as the system keeps it: a static proxy per
// URL scheme with its bypass list, and whether automatic discovery or an
// auto-configuration script is switched on.
struct ProxyConfig
{
    bool autoDetect = false;
    std::string autoConfigUrl;
    // host:port (or a proxy URL) for http URLs and for https URLs.
    std::string httpProxy;
    std::string httpsProxy;
    // Entries separated by ";" (see WindowsProxyUtil::isBypassed).
    std::string bypass;
};

// What automatic discovery or an auto-configuration script gave for one URL.
struct ProxyLookup
{
    std::string proxy;
    std::string bypass;
};

// Where the system proxy settings come from. The process uses one source
// (the environment by default); tests install their own.
class ProxySettings
{
public:
    virtual ~ProxySettings() = default;

    // The current user's configuration; false when it cannot be read.
    virtual bool userConfig(ProxyConfig& config) const = 0;
    // Automatic discovery (autoConfigUrl empty) or the given script for url;
    // false when no answer could be had.
    virtual bool discover(const std::string& url, const std::string& autoConfigUrl,
                          ProxyLookup& result) const = 0;

    // The process-wide source; never null.
    static std::shared_ptr<const ProxySettings> current();
    // Replaces the process-wide source; null restores the environment.
    static void setCurrent(std::shared_ptr<const ProxySettings> settings);
};

} // namespace Velkaro
