/*
 * Registers the echo route for every method, answering with the checked caller's scheme, its
 * device and user ids, and the parsed body.
 */
#include "EchoApi.h"

#include "Router.h"

namespace ParceloraService {

namespace {

Json::Value orNull(const std::string& s)
{
    // Empty ids show as JSON null rather than "".
    return s.empty() ? Json::Value() : Json::Value(s);
}

} // namespace

void EchoApi::addRoutes(Router& router)
{
    router.add("*", "/api/v1/echo", Access::Optional, [](const ApiRequest& req) {
        Json::Value out(Json::objectValue);
        // A caller without credentials has scheme None and shows as "none".
        out["auth"] = Caller::schemeName(req.caller.scheme);
        out["device_id"] = orNull(req.caller.deviceId);
        out["user_id"] = orNull(req.caller.userId);
        out["request"] = req.body;
        return HttpResponse::json(200, out);
    });
}

} // namespace ParceloraService
