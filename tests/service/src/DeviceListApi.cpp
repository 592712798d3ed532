/*
 * Registers the two Bearer-only device routes, both turning ids into descriptions through the
 * shared DeviceDirectory. The account list needs a user token and shows the devices logged in to
 * that account. The search describes the ids given in the body that exist, and both use the
 * request's Host for picture addresses.
 */
#include "DeviceListApi.h"

#include "DeviceDirectory.h"
#include "Router.h"

namespace ParceloraService {

void DeviceListApi::addRoutes(Router& router)
{
    // Only a user token names an account; a device token is asked to log in.
    router.add("POST", "/api/v1/user/device/list", Access::Bearer, [this](const ApiRequest& req) {
        if (req.caller.userId.empty())
            return HttpResponse::error(401, "login_required");
        const std::string host = req.http.header("host");
        Json::Value list(Json::arrayValue);
        // An id whose device is gone by the time it is described gives nothing and is skipped.
        for (const std::string& id : m_directory.devicesOfUser(req.caller.userId)) {
            if (auto device = m_directory.describe(id, host))
                list.append(*device);
        }
        Json::Value out(Json::objectValue);
        out["device"] = list;
        return HttpResponse::json(200, out);
    });

    // Unknown ids are left out; the answer keeps the order of the question.
    router.add("POST", "/api/v1/friend/search", Access::Bearer, [this](const ApiRequest& req) {
        // A non-object body or a missing "device" gives null, which iterates as empty, so the
        // answer is an empty list.
        const Json::Value ids = req.body.isObject() ? req.body["device"] : Json::Value();
        if (!ids.isNull() && !ids.isArray())
            return HttpResponse::error(400, "bad_request", "\"device\" must be an array or null");
        const std::string host = req.http.header("host");
        Json::Value list(Json::arrayValue);
        for (const Json::Value& id : ids) {
            // One non-string id rejects the whole request with 400, even after earlier ids were
            // described.
            if (!id.isString())
                return HttpResponse::error(400, "bad_request", "device ids are strings");
            if (auto device = m_directory.describe(id.asString(), host))
                list.append(*device);
        }
        Json::Value out(Json::objectValue);
        out["device"] = list;
        return HttpResponse::json(200, out);
    });
}

} // namespace ParceloraService
