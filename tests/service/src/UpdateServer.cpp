/*
 * Serves one small XML update document at a fixed path and lets two control routes read or change
 * its three string fields, all under one mutex. document builds the XML from a single toJson
 * snapshot, so a concurrent POST cannot mix old and new fields within one document. clear restores
 * the default version and flag and empties the location.
 */
#include "UpdateServer.h"

#include "Router.h"

namespace ParceloraService {

namespace {

// Only &, < and > are escaped. That is enough because every value goes into element text, never
// into an attribute.
std::string escapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

bool UpdateServer::owns(const std::string& path)
{
    // rfind with position 0 only tests whether path starts with Prefix.
    return path.rfind(Prefix, 0) == 0;
}

HttpResponse UpdateServer::handle(const HttpRequest& request) const
{
    // The path is checked before the method, so a wrong path gives 404 whatever the method.
    if (request.path != DocumentPath)
        return HttpResponse::error(404, "not_found", "no such path: " + request.path);
    if (request.method != "GET")
        return HttpResponse::error(405, "method_not_allowed");
    HttpResponse r;
    r.body = document();
    r.contentType = "text/xml; charset=utf-8";
    return r;
}

std::string UpdateServer::document() const
{
    const Json::Value fields = toJson();
    const std::string location = fields["location"].asString();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Update>\n"
           "  <Version>" +
           escapeXml(fields["version"].asString()) +
           "</Version>\n"
           "  <NeedToBeUpdated>" +
           escapeXml(fields["need_update"].asString()) + "</NeedToBeUpdated>\n" +
           (location.empty() ? "" : "  <Location>" + escapeXml(location) + "</Location>\n") +
           "</Update>\n";
}

Json::Value UpdateServer::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::objectValue);
    out["version"] = m_version;
    out["need_update"] = m_needToBeUpdated;
    out["location"] = m_location;
    return out;
}

void UpdateServer::addControlRoutes(Router& router)
{
    router.add("GET", "/control/update", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, toJson()); });

    router.add("POST", "/control/update", Access::Open, [this](const ApiRequest& req) {
        static const char* const Members[] = {"version", "need_update", "location"};
        if (!req.body.isObject())
            return HttpResponse::error(400, "bad_request", "needs a JSON object");
        // Every present member is validated before any field changes, so one bad member leaves all
        // three unchanged. Absent members keep their values.
        for (const char* name : Members) {
            if (req.body.isMember(name) && !req.body[name].isString())
                return HttpResponse::error(400, "bad_request",
                                           std::string("\"") + name + "\" must be a string");
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (req.body.isMember("version"))
                m_version = req.body["version"].asString();
            if (req.body.isMember("need_update"))
                m_needToBeUpdated = req.body["need_update"].asString();
            if (req.body.isMember("location"))
                m_location = req.body["location"].asString();
        }
        // The locked scope above must close first: toJson locks the same non-recursive mutex
        // again.
        return HttpResponse::json(200, toJson());
    });
}

void UpdateServer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = DefaultVersion;
    m_needToBeUpdated = DefaultNeedToBeUpdated;
    m_location.clear();
}

} // namespace ParceloraService
