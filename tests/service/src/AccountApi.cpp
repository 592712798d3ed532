/*
 * Registers the account and picture-upload routes on a Router, each handler reading string members
 * of the JSON body through stringMember, checking them, then calling the State and PictureStore
 * that the object holds by reference. Registration refusals come back as status 200 with an
 * "error" member, while the update, unregister and upload routes answer failures through
 * HttpResponse::error with 400 or 401. The "/control/pictures" routes are open and skip the API
 * round trip.
 */
#include "AccountApi.h"

#include "PictureStore.h"
#include "Router.h"
#include "State.h"

#include <algorithm>
#include <cctype>

namespace ParceloraService {

namespace {

constexpr size_t MinPasswordLength = 6;
constexpr size_t MaxPasswordLength = 128;
constexpr size_t MinUserIdLength = 3;
constexpr size_t MaxUserIdLength = 64;

// A body that is not an object, or a member that is missing or not a string, reads as an empty
// string, which the validators then refuse as too short.
std::string stringMember(const Json::Value& body, const char* name)
{
    if (!body.isObject() || !body[name].isString())
        return std::string();
    return body[name].asString();
}

// A user id is a plain name of letters, digits and ". _ - +", or an e-mail
// address: one "@" with text on both sides and a dot inside the domain.
bool validUserId(const std::string& id)
{
    // Lengths are counted in bytes, so "ab" fails here before any character is checked.
    if (id.size() < MinUserIdLength || id.size() > MaxUserIdLength)
        return false;
    const bool allowed = std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
               c == '+' || c == '@';
    });
    if (!allowed)
        return false;
    const size_t at = id.find('@');
    if (at == std::string::npos)
        return true;
    // A second "@", or one at the very start as in "@x.io", refuses the id.
    if (id.find('@', at + 1) != std::string::npos || at == 0)
        return false;
    const std::string domain = id.substr(at + 1);
    const size_t dot = domain.find('.');
    return dot != std::string::npos && dot != 0 && dot + 1 < domain.size();
}

bool validPassword(const std::string& password)
{
    return password.size() >= MinPasswordLength && password.size() <= MaxPasswordLength;
}

// Registration refusals are answered 200 with the reason in "error".
HttpResponse refusal(const char* error)
{
    Json::Value out(Json::objectValue);
    out["error"] = error;
    return HttpResponse::json(200, out);
}

HttpResponse empty()
{
    return HttpResponse::json(200, Json::Value(Json::objectValue));
}

} // namespace

void AccountApi::addRoutes(Router& router)
{
    router.add("POST", "/api/v1/user/register", Access::Bearer, [this](const ApiRequest& req) {
        const std::string userId = stringMember(req.body, "user_id");
        const std::string password = stringMember(req.body, "password");
        if (!validUserId(userId))
            return refusal("invalid_user_id");
        if (!validPassword(password))
            return refusal("invalid_password");
        // The id and password are checked first, so a bad id is reported even when the password is
        // bad too; a missing user_name reaches createUser as an empty string.
        switch (m_state.createUser(userId, password, stringMember(req.body, "user_name"))) {
        case State::NewUser::IdTaken:
            return refusal("exist_user_id");
        case State::NewUser::EmailTaken:
            return refusal("exist_email");
        case State::NewUser::Created:
            break;
        }
        Json::Value out(Json::objectValue);
        out["user_id"] = userId;
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/api/v1/user/update", Access::Bearer, [this](const ApiRequest& req) {
        // A caller without a user id is turned away before the body is read.
        if (req.caller.userId.empty())
            return HttpResponse::error(401, "login_required");
        const std::string password = stringMember(req.body, "password");
        // An empty or absent password skips the length check and goes to updateUser as an empty
        // string.
        if (!password.empty() && !validPassword(password))
            return HttpResponse::error(400, "invalid_password");
        if (!m_state.updateUser(req.caller.userId, password, stringMember(req.body, "user_name")))
            return HttpResponse::error(401, "unknown_user");
        return empty();
    });

    router.add("POST", "/api/v1/user/unregister", Access::Bearer, [this](const ApiRequest& req) {
        if (req.caller.userId.empty())
            return HttpResponse::error(401, "login_required");
        // The password is confirmed before removal; a missing one is passed as an empty string.
        if (!m_state.userMatches(req.caller.userId, stringMember(req.body, "password")))
            return HttpResponse::error(401, "wrong_password");
        m_state.removeUser(req.caller.userId);
        return empty();
    });

    router.add("POST", "/api/v1/device/upload/profile", Access::Bearer,
               [this](const ApiRequest& req) {
                   const std::string host = req.http.header("host");
                   if (host.empty())
                       return HttpResponse::error(400, "no_host");
                   Json::Value out(Json::objectValue);
                   out["upload_url"] = "http://" + host + m_pictures.issue(req.caller.deviceId);
                   return HttpResponse::json(200, out);
               });

    router.add("GET", "/control/pictures", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_pictures.toJson()); });

    // An upload address without the API round trip, for tests of the client's
    // picture transfers on their own.
    router.add("POST", "/control/pictures", Access::Open, [this](const ApiRequest& req) {
        // The device id comes from the body here, not from the caller as in the API route.
        const std::string deviceId = stringMember(req.body, "device_id");
        const std::string host = req.http.header("host");
        if (deviceId.empty() || host.empty())
            return HttpResponse::error(400, "bad_request", "needs \"device_id\"");
        Json::Value out(Json::objectValue);
        out["upload_url"] = "http://" + host + m_pictures.issue(deviceId);
        return HttpResponse::json(200, out);
    });
}

} // namespace ParceloraService
