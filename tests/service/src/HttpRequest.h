#pragma once

#include "BodySink.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ParceloraService {

// One request as it came off the wire, before any routing.
struct HttpRequest
{
    std::string method;
    // As sent, percent-encoding kept, without the query.
    std::string path;
    // The raw text after "?", empty when there is none.
    std::string query;
    // Lower-case names; repeated headers are joined with ", ".
    std::map<std::string, std::string> headers;
    // Shared, not copied, by whatever keeps the request (the request log):
    // a state exchange's body holds a whole file list.
    std::shared_ptr<const std::string> sharedBody;
    // Set when the body went to a sink instead (see HttpServer::setSinkOpener);
    // body is empty then.
    std::shared_ptr<BodySink> sink;
    // Milliseconds since the epoch when the request was complete.
    std::int64_t timeMs = 0;

    // Empty when there is none.
    const std::string& body() const;
    bool hasHeader(const std::string& lowerName) const;
    std::string header(const std::string& lowerName) const;
};

} // namespace ParceloraService
