/*
 * Accessors for a request. body() falls back to a static empty string when no body was kept, and
 * the header lookups expect the lower-case names the server stores.
 */
#include "HttpRequest.h"

namespace ParceloraService {

const std::string& HttpRequest::body() const
{
    static const std::string none;
    return sharedBody ? *sharedBody : none;
}

bool HttpRequest::hasHeader(const std::string& lowerName) const
{
    return headers.count(lowerName) != 0;
}

std::string HttpRequest::header(const std::string& lowerName) const
{
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

} // namespace ParceloraService
