#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ParceloraService {

class Router;

// The analytics collection endpoint: "POST /analytics/collect" takes one
// Measurement Protocol hit as an "application/x-www-form-urlencoded" body and
// keeps its fields in the order they came, decoded, for tests to compare
// field by field. It answers what such endpoints answer, a 1 x 1 GIF, and
// reads nothing else into the hit.
class AnalyticsCollector
{
public:
    static constexpr const char* CollectPath = "/analytics/collect";

    static bool owns(const std::string& path);
    HttpResponse handle(const HttpRequest& request);

    // "GET /control/analytics".
    void addControlRoutes(Router& router);
    void clear();

private:
    struct Hit
    {
        std::vector<std::pair<std::string, std::string>> fields;
        std::int64_t timeMs = 0;
    };

    Json::Value toJson() const;

    mutable std::mutex m_mutex;
    std::vector<Hit> m_hits;
};

} // namespace ParceloraService
