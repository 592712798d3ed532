/*
 * Implements the partner's link-sharing server on top of LinkSharingStore. A device registers with
 * a link's authorization and gets a uid plus refresh and access tokens. It trades the refresh
 * token for new access tokens and lists a share, whose entries point at file downloads that honour
 * byte ranges and are addressed by the link's random token. Store outcomes become partner-style
 * bodies with "rcode" and "rmsg" through refusal(). Control routes create links with inline or
 * Base64 content, force tokens to expire and dump the store, and searchKey lets the service's key
 * search report a link-sharing key.
 */
#include "LinkSharingApi.h"

#include "Base64.h"
#include "LinkSharingStore.h"
#include "Router.h"

#include <string>

namespace ParceloraService {

namespace {

// The partner's result codes ("rcode").
constexpr const char* RcodeBadRequest = "4000001000";
constexpr const char* RcodeUnknownAuthorization = "4000101001";
constexpr const char* RcodeBadAccessToken = "4000101002";
constexpr const char* RcodeBadRefreshToken = "4000101003";
constexpr const char* RcodeUnknownShare = "4000201016";
constexpr const char* RcodeNotThisShare = "4000201017";

constexpr const char* TermsText = "Link sharing terms of the partner cloud (test double).\n"
                                  "Files shared by link are fetched from the partner's servers.\n";

HttpResponse partnerError(int status, const char* rcode, const std::string& message)
{
    Json::Value body(Json::objectValue);
    body["rcode"] = rcode;
    body["rmsg"] = message;
    return HttpResponse::json(status, body);
}

// Maps each store failure to its status and result code. Ok is not a refusal, so a call with it
// falls out of the switch into a 500.
HttpResponse refusal(LinkSharingStore::Outcome outcome)
{
    using Outcome = LinkSharingStore::Outcome;
    switch (outcome) {
    case Outcome::UnknownAuthorization:
        return partnerError(401, RcodeUnknownAuthorization, "unknown authorization");
    case Outcome::BadRefresh:
        return partnerError(400, RcodeBadRefreshToken, "invalid refresh token");
    case Outcome::BadAccess:
        return partnerError(401, RcodeBadAccessToken, "invalid access token");
    case Outcome::UnknownShare:
        // The client reads the result code only from a successful answer.
        return partnerError(200, RcodeUnknownShare, "share not found");
    case Outcome::NotThisShare:
        return partnerError(403, RcodeNotThisShare, "the authorization is not for this share");
    case Outcome::Ok:
        break;
    }
    return partnerError(500, RcodeBadRequest, "internal error");
}

// The host and port the caller reached the double at.
void hostAndPort(const ApiRequest& req, std::string& host, int& port)
{
    const std::string text = req.http.header("host");
    host = "127.0.0.1";
    port = 80;
    if (text.empty())
        return;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.find(']', colon) != std::string::npos) {
        host = text;
        return;
    }
    host = text.substr(0, colon);
    // A port that is not a number, as in "host:abc", or an empty one as in "host:", falls back to
    // 80 instead of failing the request.
    try {
        port = std::stoi(text.substr(colon + 1));
    } catch (const std::exception&) {
        port = 80;
    }
}

std::string origin(const ApiRequest& req)
{
    std::string host = req.http.header("host");
    return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

// Allows at most 19 digits, so std::stoull can never overflow: the largest such value, nineteen
// nines, is below 2^64.
bool isNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 19 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// "bytes=A-" or "bytes=A-B"; false for anything else.
bool parseRange(const std::string& header, std::uint64_t& first, std::uint64_t& last, bool& hasLast)
{
    // Suffix ranges such as "bytes=-500" and lists of ranges such as "bytes=0-1,3-4" are not
    // understood, and file() then sends the whole body with 200.
    if (header.compare(0, 6, "bytes=") != 0)
        return false;
    const std::size_t dash = header.find('-', 6);
    if (dash == std::string::npos)
        return false;
    const std::string a = header.substr(6, dash - 6);
    const std::string b = header.substr(dash + 1);
    if (!isNumber(a) || (!b.empty() && !isNumber(b)))
        return false;
    first = std::stoull(a);
    hasLast = !b.empty();
    last = hasLast ? std::stoull(b) : 0;
    // A range such as "bytes=5-3" fails here because its end comes before its start.
    return !hasLast || last >= first;
}

// True only for an object whose member exists and holds a string.
bool isString(const Json::Value& object, const char* name)
{
    return object.isObject() && object[name].isString();
}

} // namespace

void LinkSharingApi::addRoutes(Router& router)
{
    router.add("POST", "/register", Access::Open,
               [this](const ApiRequest& req) { return registerDevice(req); });
    router.add("POST", "/auth/v1/login", Access::Open,
               [this](const ApiRequest& req) { return refresh(req); });
    router.add("GET", "/download/{key}", Access::Open,
               [this](const ApiRequest& req) { return listing(req); });
    router.add("GET", "/linksharing/files/{token}/{index}", Access::Open,
               [this](const ApiRequest& req) { return file(req); });
    router.add("GET", TermsPath, Access::Open,
               [](const ApiRequest&) { return HttpResponse::text(200, TermsText); });

    router.add("POST", "/control/linksharing/links", Access::Open,
               [this](const ApiRequest& req) { return createLink(req); });
    router.add("POST", "/control/linksharing/tokens/expire", Access::Open,
               [this](const ApiRequest& req) { return expireTokens(req); });
    router.add("GET", "/control/linksharing", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_store.toJson()); });
}

std::optional<HttpResponse> LinkSharingApi::searchKey(const ApiRequest& req) const
{
    auto link = m_store.findKey(req.params.at("key"));
    if (!link)
        return std::nullopt;
    Json::Value out(Json::objectValue);
    out["key"] = link->key;
    out["is_link_sharing"] = true;
    out["terms_url"] = origin(req) + TermsPath;
    out["authz_key"] = link->authzKey;
    out["device_id"] = link->deviceId;
    return HttpResponse::json(200, out);
}

HttpResponse LinkSharingApi::registerDevice(const ApiRequest& req)
{
    // The partner's Authorization header carries the link's authz key itself, the same value
    // searchKey hands out.
    const std::string authz = req.http.header("authorization");
    if (authz.empty())
        return partnerError(401, RcodeUnknownAuthorization, "no authorization");
    const Json::Value& info = req.body["ext_user_info"];
    const Json::Value& pkg = req.body["pkg"];
    // The type and OS values must match exactly. ext_uid and ext_did may be absent, in which case
    // asString on the null member stores them as empty strings.
    if (!req.body.isObject() || !info.isObject() || !pkg.isObject() || info["ext_dvc_type"] != 5 ||
        info["ext_os_type"] != 10 || !isString(pkg, "pv") || !isString(pkg, "vc") ||
        (info.isMember("ext_uid") && !info["ext_uid"].isString()) ||
        (info.isMember("ext_did") && !info["ext_did"].isString()))
        return partnerError(400, RcodeBadRequest,
                            "needs \"ext_user_info\" (ext_dvc_type 5, ext_os_type 10) and "
                            "\"pkg\" (pv, vc)");

    LinkSharingStore::Session session;
    // An authz key that belongs to no link is refused with 401 before any user is created.
    const auto outcome = m_store.registerUser(authz, info["ext_uid"].asString(),
                                              info["ext_did"].asString(), session);
    if (outcome != LinkSharingStore::Outcome::Ok)
        return refusal(outcome);

    std::string host;
    int port = 80;
    // The single server entry points the client back at the host and port this registration
    // arrived on, so its later login and download calls come here too.
    hostAndPort(req, host, port);
    Json::Value server(Json::objectValue);
    server["scheme"] = "http";
    server["address"] = host;
    server["port"] = port;
    Json::Value out(Json::objectValue);
    out["uid"] = session.uid;
    out["refresh_token"] = session.refreshToken;
    out["access_token"] = session.accessToken;
    out["urls"] = Json::Value(Json::arrayValue);
    out["urls"].append(server);
    return HttpResponse::json(200, out);
}

HttpResponse LinkSharingApi::refresh(const ApiRequest& req)
{
    std::string access;
    // All three credentials come from headers. The store checks that they belong together and that
    // the refresh token has not expired.
    const auto outcome = m_store.refresh(req.http.header("authorization"), req.http.header("uid"),
                                         req.http.header("refresh-token"), access);
    if (outcome != LinkSharingStore::Outcome::Ok)
        return refusal(outcome);
    Json::Value out(Json::objectValue);
    out["access_token"] = access;
    return HttpResponse::json(200, out);
}

HttpResponse LinkSharingApi::listing(const ApiRequest& req)
{
    LinkSharingStore::Link link;
    // The order of checks in the store decides the answer. An unknown authorization gives 401, a
    // bad access token 401, an unknown key a 200 carrying its result code, and another link's key
    // 403.
    const auto outcome = m_store.list(req.http.header("authorization"), req.http.header("uid"),
                                      req.http.header("access-token"), req.params.at("key"), link);
    if (outcome != LinkSharingStore::Outcome::Ok)
        return refusal(outcome);
    Json::Value contents(Json::arrayValue);
    for (std::size_t i = 0; i < link.files.size(); ++i) {
        Json::Value item(Json::objectValue);
        item["name"] = link.files[i].name;
        item["size"] = Json::UInt64(link.files[i].bytes.size());
        // Each entry names its download as a full URL on the caller's origin, built from the
        // link's token and the file's position. With token abc, the second file becomes
        // .../linksharing/files/abc/1.
        item["original"] = origin(req) + FilePrefix + link.token + "/" + std::to_string(i);
        contents.append(item);
    }
    Json::Value out(Json::objectValue);
    out["contents"] = contents;
    return HttpResponse::json(200, out);
}

HttpResponse LinkSharingApi::file(const ApiRequest& req) const
{
    const std::string& index = req.params.at("index");
    std::optional<LinkSharingStore::File> found;
    // At most nine digits keeps the index within any unsigned long. A longer or non-numeric index
    // is a 404, the same as an unknown token.
    if (isNumber(index) && index.size() <= 9)
        found = m_store.file(req.params.at("token"), std::stoul(index));
    if (!found)
        return HttpResponse::error(404, "no_such_file");

    const std::string& bytes = found->bytes;
    const std::uint64_t size = bytes.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool hasLast = false;
    HttpResponse answer;
    answer.contentType = "application/octet-stream";
    // Without a Range header, or with one that parseRange rejects, the whole file goes out as 200.
    if (!req.http.hasHeader("range") ||
        !parseRange(req.http.header("range"), first, last, hasLast)) {
        answer.status = 200;
        answer.body = bytes;
        return answer;
    }
    // A start at or past the end gives 416. This also covers every range on an empty file, where
    // size - 1 below would wrap.
    if (first >= size) {
        answer.status = 416;
        answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return answer;
    }
    // The end is clamped to the last byte. For a 10-byte file, "bytes=2-100" and "bytes=2-" both
    // give bytes 2-9: an 8-byte body with Content-Range "bytes 2-9/10".
    const std::uint64_t end = hasLast && last < size - 1 ? last : size - 1;
    answer.status = 206;
    answer.body = bytes.substr(first, end - first + 1);
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(end) + "/" +
                                                     std::to_string(size));
    return answer;
}

HttpResponse LinkSharingApi::createLink(const ApiRequest& req)
{
    const Json::Value& body = req.body;
    LinkSharingStore::Link link;
    // Each of the three may be left out, but if it is given it must be a string.
    for (const char* name : {"key", "authz_key", "device_id"}) {
        if (body.isObject() && body.isMember(name) && !body[name].isString())
            return HttpResponse::error(400, "bad_request",
                                       std::string("\"") + name + "\" must be a string");
    }
    if (!body.isObject() || !body["files"].isArray())
        return HttpResponse::error(400, "bad_request", "needs \"files\": [{\"name\", ...}]");
    // Missing members read as empty strings, and the store fills those in with generated values.
    link.key = body["key"].asString();
    link.authzKey = body["authz_key"].asString();
    link.deviceId = body["device_id"].asString();
    for (const Json::Value& item : body["files"]) {
        // Exactly one of "text" and "base64" must be a string; equal results mean both or neither.
        if (!isString(item, "name") || (isString(item, "text") == isString(item, "base64")))
            return HttpResponse::error(400, "bad_request",
                                       "each file has a \"name\" and either \"text\" or "
                                       "\"base64\"");
        LinkSharingStore::File file;
        file.name = item["name"].asString();
        if (isString(item, "text")) {
            file.bytes = item["text"].asString();
        } else {
            auto decoded = Base64::decode(item["base64"].asString());
            if (!decoded)
                return HttpResponse::error(400, "bad_request", "\"base64\" is not Base64");
            file.bytes = std::move(*decoded);
        }
        link.files.push_back(std::move(file));
    }
    // The store writes the generated key, authz key, device id and token back into link, and the
    // answer below reads them from there.
    if (!m_store.createLink(link))
        return HttpResponse::error(409, "link_exists", "the key or authorization is taken");

    Json::Value out(Json::objectValue);
    out["key"] = link.key;
    out["authz_key"] = link.authzKey;
    out["device_id"] = link.deviceId;
    out["files"] = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < link.files.size(); ++i) {
        Json::Value item(Json::objectValue);
        item["name"] = link.files[i].name;
        item["size"] = Json::UInt64(link.files[i].bytes.size());
        // A relative path, unlike the full URLs that the listing hands out.
        item["path"] = FilePrefix + link.token + "/" + std::to_string(i);
        out["files"].append(item);
    }
    return HttpResponse::json(200, out);
}

HttpResponse LinkSharingApi::expireTokens(const ApiRequest& req)
{
    using Kind = LinkSharingStore::TokenKind;
    // With no "kind" member every kind of token is expired. A non-string or unknown kind is
    // rejected.
    Kind kind = Kind::All;
    if (req.body.isObject() && req.body.isMember("kind")) {
        const Json::Value& value = req.body["kind"];
        if (value == "access")
            kind = Kind::Access;
        else if (value == "refresh")
            kind = Kind::Refresh;
        else if (value != "all")
            return HttpResponse::error(400, "bad_request",
                                       "\"kind\" is \"access\", \"refresh\" or \"all\"");
    }
    Json::Value out(Json::objectValue);
    // Counts only the tokens that were still live, so an immediate second call reports 0.
    out["expired"] = m_store.expireTokens(kind);
    return HttpResponse::json(200, out);
}

} // namespace ParceloraService
