/*
 * Points a libcurl handle at the proxy that WindowsProxyUtil detects for the URL, or forces a
 * direct connection when none is found.
 */
#include "velkaro/rest/ProxyStep.h"

#include "velkaro/rest/WindowsProxyUtil.h"

#include <curl/curl.h>

namespace Velkaro {

bool applyProxy(CURL* curl, const std::string& url, const std::string& user,
                const std::string& password)
{
    if (!curl)
        return false;
    WindowsProxyUtil util;
    if (!util.detect(url.c_str())) {
        useDirectConnection(curl);
        return false;
    }
    // libcurl copies option strings, so the temporary's text need not outlive this call.
    curl_easy_setopt(curl, CURLOPT_PROXY, util.proxyString(user.c_str(), password.c_str()).c_str());
    return true;
}

void useDirectConnection(CURL* curl)
{
    // An empty string makes libcurl use no proxy, even one named in its environment variables.
    if (curl)
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
}

} // namespace Velkaro
