#pragma once

#include <curl/curl.h>

#include <string>

namespace Velkaro {

// The proxy step of a request that is to go through the system proxy: asks
// the user's proxy settings which proxy, if any, serves this URL and hands it
// to libcurl with the proxy credentials (sent only when both are set, escaped
// so that ":" and "@" in them survive). When none applies the handle
// connects directly. Returns true when a proxy was set.
bool applyProxy(CURL* curl, const std::string& url, const std::string& user,
                const std::string& password);

// For a request that is not to use the system proxy: the handle connects
// directly, even though libcurl would otherwise take a proxy from the
// environment (which is where the system settings live on this platform).
void useDirectConnection(CURL* curl);

} // namespace Velkaro
