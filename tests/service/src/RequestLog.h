#pragma once

#include "HttpRequest.h"

#include <json/value.h>

#include <mutex>
#include <string>
#include <vector>

namespace ParceloraService {

// Every request outside the control area, in arrival order, for tests to
// assert on what the client actually sent.
class RequestLog
{
public:
    void record(const HttpRequest& request);
    // The recorded requests to this path (all when empty), as a JSON array.
    Json::Value list(const std::string& path) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
};

} // namespace ParceloraService
