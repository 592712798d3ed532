/*
 * Registers the test-control routes, all open to any caller: installing and releasing fault
 * scripts, reading the request log, seeding users and devices, expiring tokens and dumping the
 * state. Every handler works on the State, FaultScripts and RequestLog references given at
 * construction. Reset clears those three and then runs the registered reset steps, so the other
 * stores are emptied in the same request.
 */
#include "ControlApi.h"

#include "FaultScripts.h"
#include "RequestLog.h"
#include "Router.h"
#include "State.h"
#include "UrlCodec.h"

namespace ParceloraService {

namespace {

HttpResponse ok()
{
    // The shared success answer, {"ok": true}.
    Json::Value out(Json::objectValue);
    out["ok"] = true;
    return HttpResponse::json(200, out);
}

// Reads an id and a password member; both must be non-empty strings.
bool readPair(const Json::Value& body, const char* idName, std::string& id, std::string& password)
{
    if (!body.isObject() || !body[idName].isString() || !body["password"].isString())
        return false;
    id = body[idName].asString();
    password = body["password"].asString();
    // Both outputs are written before the emptiness check, so a false return can leave them
    // changed; the callers only answer 400 then.
    return !id.empty() && !password.empty();
}

} // namespace

void ControlApi::addRoutes(Router& router)
{
    router.add("POST", "/control/script", Access::Open, [this](const ApiRequest& req) {
        std::string error;
        if (!m_scripts.install(req.body, error))
            return HttpResponse::error(400, "bad_script", error);
        return ok();
    });

    router.add("POST", "/control/script/release", Access::Open, [this](const ApiRequest& req) {
        if (!req.body.isObject() || !req.body["path"].isString() ||
            req.body["path"].asString().empty())
            return HttpResponse::error(400, "bad_request", "needs \"path\"");
        Json::Value out(Json::objectValue);
        // "released" counts the requests that were held on the path at that moment; 0 is still a
        // 200.
        out["released"] = m_scripts.release(req.body["path"].asString());
        return HttpResponse::json(200, out);
    });

    router.add("GET", "/control/requests", Access::Open, [this](const ApiRequest& req) {
        auto query = UrlCodec::parseQuery(req.http.query);
        // A missing "path" query value reads as "" through operator[] and is passed to the log as
        // it is.
        return HttpResponse::json(200, m_log.list(query["path"]));
    });

    router.add("POST", "/control/reset", Access::Open, [this](const ApiRequest&) {
        // Clearing the scripts also lets every held request go on.
        m_scripts.clear();
        m_log.clear();
        m_state.clear();
        // The extra reset steps run last, after the shared stores are empty.
        for (const auto& step : m_resetSteps)
            step();
        return ok();
    });

    router.add("POST", "/control/users", Access::Open, [this](const ApiRequest& req) {
        std::string id, password;
        if (!readPair(req.body, "user_id", id, password))
            return HttpResponse::error(400, "bad_request", "needs \"user_id\" and \"password\"");
        m_state.putUser(id, password);
        // The answer echoes only the id, never the password.
        Json::Value out(Json::objectValue);
        out["user_id"] = id;
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/control/devices", Access::Open, [this](const ApiRequest& req) {
        std::string id, password;
        if (!readPair(req.body, "device_id", id, password))
            return HttpResponse::error(400, "bad_request", "needs \"device_id\" and \"password\"");
        m_state.putDevice(id, password);
        Json::Value out(Json::objectValue);
        out["device_id"] = id;
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/control/tokens/expire", Access::Open, [this](const ApiRequest& req) {
        Json::Value out(Json::objectValue);
        // With a "token" member exactly that token is expired (404 when State does not know it);
        // without one every token is expired and the answer gives their count.
        if (req.body.isObject() && req.body.isMember("token")) {
            const Json::Value& token = req.body["token"];
            if (!token.isString())
                return HttpResponse::error(400, "bad_request", "\"token\" must be a string");
            if (!m_state.expireToken(token.asString()))
                return HttpResponse::error(404, "unknown_token");
            out["expired"] = 1;
        } else {
            out["expired"] = m_state.expireAllTokens();
        }
        return HttpResponse::json(200, out);
    });

    // The whole state as State::toJson renders it.
    router.add("GET", "/control/state", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_state.toJson()); });
}

} // namespace ParceloraService
