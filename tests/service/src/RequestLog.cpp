/*
 * Keeps copies of requests under a mutex and lists them as JSON, each with its method, path,
 * query, headers, body and arrival time.
 */
#include "RequestLog.h"

namespace ParceloraService {

void RequestLog::record(const HttpRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
}

Json::Value RequestLog::list(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::arrayValue);
    for (const auto& r : m_requests) {
        // An exact path match; the query is not part of it.
        if (!path.empty() && r.path != path)
            continue;
        Json::Value item(Json::objectValue);
        item["method"] = r.method;
        item["path"] = r.path;
        item["query"] = r.query;
        Json::Value headers(Json::objectValue);
        // Headers become a JSON object, so a name seen twice keeps its last value.
        for (const auto& [name, value] : r.headers)
            headers[name] = value;
        item["headers"] = headers;
        item["body"] = r.body();
        item["time_ms"] = Json::Int64(r.timeMs);
        out.append(item);
    }
    return out;
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

} // namespace ParceloraService
