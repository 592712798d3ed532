#pragma once

#include <curl/curl.h>

#include <string>

namespace Velkaro {

// The proxy step of a request: asks the user's proxy settings which proxy, if
// any, serves this URL, and hands it to libcurl with the proxy credentials.
// Returns true when a proxy was set.
bool applyProxy(CURL* curl, const std::string& url, const std::string& user,
                const std::string& password);

} // namespace Velkaro
