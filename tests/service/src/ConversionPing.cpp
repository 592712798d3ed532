/*
 * Serves the signed pixel endpoint and its two control routes. handle() compares a POST's "psh"
 * query value with sha1Hex of the current credential followed by the raw body, records the ping,
 * and answers with an empty text/html body or 403. The credential and the ping record share one
 * mutex, so a credential set through "/control/ping" applies to every later ping, and clear()
 * restores the built-in credential.
 */
#include "ConversionPing.h"

#include "Router.h"
#include "UrlCodec.h"

#include <openssl/sha.h>

namespace ParceloraService {

bool ConversionPing::owns(const std::string& path)
{
    // Only the exact path matches; "/ping" without the slash, or with more segments, is not owned.
    return path == Path;
}

std::string ConversionPing::sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char Hex[] = "0123456789abcdef";
    std::string out;
    // Each digest byte becomes two lower-case hex digits, high nibble first, so 20 bytes give 40
    // characters; 0xa3 gives "a3".
    for (unsigned char byte : digest) {
        out.push_back(Hex[byte >> 4]);
        out.push_back(Hex[byte & 0x0f]);
    }
    return out;
}

HttpResponse ConversionPing::handle(const HttpRequest& request)
{
    // Other methods are answered 405 and are not recorded.
    if (request.method != "POST")
        return HttpResponse::error(405, "method_not_allowed");

    Ping ping;
    ping.signature = UrlCodec::parseQuery(request.query)["psh"];
    ping.body = request.body();
    ping.contentType = request.header("content-type");
    ping.timeMs = request.timeMs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the lock so the credential cannot change between reading and recording. An
        // empty signature is invalid without hashing, and the comparison is case-sensitive, so
        // upper-case hex fails.
        ping.valid = !ping.signature.empty() && ping.signature == sha1Hex(m_credential + ping.body);
        // Recorded whether valid or not, so tests can inspect rejected signatures too.
        m_pings.push_back(ping);
    }
    if (!ping.valid)
        return HttpResponse::error(403, "bad_signature");
    // A default response with only its type set to text/html answers a valid ping.
    HttpResponse r;
    r.contentType = "text/html";
    return r;
}

Json::Value ConversionPing::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::arrayValue);
    for (const Ping& ping : m_pings) {
        Json::Value entry(Json::objectValue);
        entry["psh"] = ping.signature;
        entry["body"] = ping.body;
        entry["content_type"] = ping.contentType;
        entry["valid"] = ping.valid;
        // The request's time, as a 64-bit JSON integer.
        entry["time_ms"] = Json::Int64(ping.timeMs);
        out.append(entry);
    }
    return out;
}

void ConversionPing::addControlRoutes(Router& router)
{
    router.add("GET", "/control/pings", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, toJson()); });

    router.add("POST", "/control/ping", Access::Open, [this](const ApiRequest& req) {
        if (!req.body.isObject() || !req.body["credential"].isString() ||
            req.body["credential"].asString().empty())
            return HttpResponse::error(400, "bad_request", "needs \"credential\"");
        Json::Value out(Json::objectValue);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Used for every later ping until it is set again or clear() runs.
            m_credential = req.body["credential"].asString();
            out["credential"] = m_credential;
        }
        return HttpResponse::json(200, out);
    });
}

void ConversionPing::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pings.clear();
    m_credential = DefaultCredential;
}

} // namespace ParceloraService
