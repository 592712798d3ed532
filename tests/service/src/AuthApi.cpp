/*
 * Registers the device and user authentication routes on a Router, each handler working against
 * the shared State. Registration stores the reported profile and answers with the new id and
 * password. Those Basic credentials are then traded for a device token, and a user id and password
 * are traded for a user token bound to the calling device. Log-out revokes only a presented Bearer
 * token, and the profile report replaces the stored profile of the token's device.
 */
#include "AuthApi.h"

#include "Router.h"
#include "State.h"

namespace ParceloraService {

namespace {

// The facts a device reports, without the client's per-request time stamp.
Json::Value profileOf(const Json::Value& body)
{
    // A non-object body, including the null of a request without one, gives an empty object, so
    // the stored profile is always an object.
    Json::Value profile = body.isObject() ? body : Json::Value(Json::objectValue);
    profile.removeMember("task_time");
    return profile;
}

std::string stringMember(const Json::Value& body, const char* name)
{
    // A missing member, a non-string member or a non-object body all give "", which the user route
    // counts as a failed check.
    if (!body.isObject() || !body[name].isString())
        return std::string();
    return body[name].asString();
}

HttpResponse tokenAnswer(const State::Token& token)
{
    Json::Value out(Json::objectValue);
    out["access_token"] = token.value;
    // expires_in is in whole seconds; the millisecond lifetime is divided down and any remainder
    // is dropped.
    out["expires_in"] = Json::Int64(State::TokenLifetimeMs / 1000);
    return HttpResponse::json(200, out);
}

} // namespace

void AuthApi::addRoutes(Router& router)
{
    // A device that lost its registration still sends its old Basic
    // credentials here, so they must not be held against it.
    router.add("POST", "/api/v1/device/create", Access::Open, [this](const ApiRequest& req) {
        State::Device device = m_state.registerDevice(profileOf(req.body));
        Json::Value out(Json::objectValue);
        out["device_id"] = device.id;
        out["password"] = device.password;
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/api/v1/auth/device", Access::Basic, [this](const ApiRequest& req) {
        // The empty user id makes this a device token that names no account.
        return tokenAnswer(m_state.issueToken(req.caller.deviceId, std::string()));
    });

    router.add("POST", "/api/v1/auth/user", Access::AnyCredential, [this](const ApiRequest& req) {
        std::string userId = stringMember(req.body, "user_id");
        std::string password = stringMember(req.body, "password");
        // An empty user id is rejected before State is asked, so no lookup depends on how State
        // treats an empty id.
        if (userId.empty() || !m_state.userMatches(userId, password))
            return HttpResponse::error(401, "wrong_user", "unknown user or wrong password");
        return tokenAnswer(m_state.issueToken(req.caller.deviceId, userId));
    });

    router.add("POST", "/api/v1/auth/logout", Access::AnyCredential, [this](const ApiRequest& req) {
        // A Basic caller has no token to revoke but still gets 200.
        if (req.caller.scheme == Caller::Scheme::Bearer)
            m_state.revokeToken(req.caller.token);
        return HttpResponse::json(200, Json::Value(Json::objectValue));
    });

    router.add("POST", "/api/v1/device/update", Access::Bearer, [this](const ApiRequest& req) {
        // 401 "unknown_device" when State no longer knows the token's device; otherwise the fixed
        // answer never asks the client to update.
        if (!m_state.updateProfile(req.caller.deviceId, profileOf(req.body)))
            return HttpResponse::error(401, "unknown_device");
        Json::Value out(Json::objectValue);
        out["need_update"] = false;
        out["required_version"] = "";
        out["update_message"] = "";
        return HttpResponse::json(200, out);
    });
}

} // namespace ParceloraService
