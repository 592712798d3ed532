#pragma once

#include "velkaro/rest/ProxySettings.h"

namespace Velkaro {

// The proxy settings of a Linux desktop session: http_proxy and https_proxy
// (or their upper-case forms) are the static proxies, no_proxy becomes the
// bypass list. There is no automatic discovery.
class EnvironmentProxySettings : public ProxySettings
{
public:
    bool userConfig(ProxyConfig& config) const override;
    bool discover(const std::string& url, const std::string& autoConfigUrl,
                  ProxyLookup& result) const override;

    // no_proxy's comma-separated names, domains, addresses and ranges as a
    // bypass list with the same meaning: a name also covers its subdomains,
    // a leading dot covers the domain and its subdomains, "*" covers all.
    static std::string bypassFromNoProxy(const std::string& noProxy);
};

} // namespace Velkaro
