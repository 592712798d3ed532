/*
 * Builds HttpResponse values with a status, a body and a content type. json and error serialise
 * through JsonText::compact, and dropped marks a response the server answers by closing the
 * connection.
 */
#include "HttpResponse.h"

#include "JsonText.h"

namespace ParceloraService {

HttpResponse HttpResponse::json(int status, const Json::Value& body)
{
    return jsonText(status, JsonText::compact(body));
}

HttpResponse HttpResponse::jsonText(int status, std::string body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = "application/json";
    return r;
}

HttpResponse HttpResponse::jsonText(int status, std::shared_ptr<const std::string> body)
{
    HttpResponse r;
    r.status = status;
    r.sharedBody = std::move(body);
    r.contentType = "application/json";
    return r;
}

HttpResponse HttpResponse::text(int status, std::string body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

// The message member is left out when empty, so error(404, "not_found") gives
// {"error":"not_found"}.
HttpResponse HttpResponse::error(int status, const std::string& code, const std::string& message)
{
    Json::Value body(Json::objectValue);
    body["error"] = code;
    if (!message.empty())
        body["message"] = message;
    return json(status, body);
}

HttpResponse HttpResponse::dropped()
{
    // drop makes send return MHD_NO before any response is built, so status and body are never
    // used.
    HttpResponse r;
    r.status = 0;
    r.drop = true;
    return r;
}

} // namespace ParceloraService
