/*
 * Receives analytics hits: a caller that finds owns true for a path passes the request to handle,
 * which takes only form-encoded POSTs, decodes their pairs, stores them with the request time and
 * answers a fixed GIF. Hits live in one vector that handle, toJson and clear reach only under the
 * same mutex, so the open control route can read them while hits keep arriving.
 */
#include "AnalyticsCollector.h"

#include "Router.h"
#include "UrlCodec.h"

namespace ParceloraService {

namespace {

// The smallest transparent GIF, as collection endpoints answer.
const unsigned char Pixel[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                               0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                               0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                               0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

bool isFormBody(const std::string& contentType)
{
    const std::string form = "application/x-www-form-urlencoded";
    // The match is case-sensitive and must be followed by nothing or by ";" parameters:
    // "application/x-www-form-urlencoded; charset=UTF-8" passes,
    // "application/x-www-form-urlencodedx" fails.
    if (contentType.compare(0, form.size(), form) != 0)
        return false;
    return contentType.size() == form.size() || contentType[form.size()] == ';';
}

} // namespace

bool AnalyticsCollector::owns(const std::string& path)
{
    return path == CollectPath;
}

HttpResponse AnalyticsCollector::handle(const HttpRequest& request)
{
    if (request.method != "POST")
        return HttpResponse::error(405, "method_not_allowed");
    if (!isFormBody(request.header("content-type")))
        return HttpResponse::error(400, "not_form", "the hit must be a form body");

    Hit hit;
    hit.fields = UrlCodec::parsePairs(request.body());
    hit.timeMs = request.timeMs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hits.push_back(std::move(hit));
    }
    HttpResponse r;
    // The size is taken from the array, since the image holds zero bytes that would cut a C-string
    // copy short.
    r.body.assign(reinterpret_cast<const char*>(Pixel), sizeof Pixel);
    r.contentType = "image/gif";
    return r;
}

Json::Value AnalyticsCollector::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::arrayValue);
    for (const Hit& hit : m_hits) {
        Json::Value fields(Json::arrayValue);
        // Fields become [name, value] pairs in an array so that their order and repeated names
        // survive, which a JSON object would not keep.
        for (const auto& field : hit.fields) {
            Json::Value pair(Json::arrayValue);
            pair.append(field.first);
            pair.append(field.second);
            fields.append(pair);
        }
        Json::Value entry(Json::objectValue);
        entry["fields"] = fields;
        entry["time_ms"] = Json::Int64(hit.timeMs);
        out.append(entry);
    }
    return out;
}

void AnalyticsCollector::addControlRoutes(Router& router)
{
    router.add("GET", "/control/analytics", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, toJson()); });
}

void AnalyticsCollector::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hits.clear();
}

} // namespace ParceloraService
