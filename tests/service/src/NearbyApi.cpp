/*
 * Wires the nearby-device endpoints to the registry and the device directory. Publish and close
 * act only on the caller's own device id, taken from the bearer credentials, never on an id in the
 * body. Search checks the optional "prefer_ids" list, asks the registry for matching ids and turns
 * each id into a device description through the directory. The control route shows the live
 * publications without credentials.
 */
#include "NearbyApi.h"

#include "DeviceDirectory.h"
#include "NearbyRegistry.h"
#include "Router.h"

namespace ParceloraService {

void NearbyApi::addRoutes(Router& router)
{
    router.add("POST", "/api/v1/device/nearby/publish", Access::Bearer,
               [this](const ApiRequest& req) {
                   m_registry.publish(req.caller.deviceId, req.body);
                   Json::Value out(Json::objectValue);
                   // Tells the client how long its publication lasts, so it can publish again
                   // before the registry's expiry passes.
                   out["timeout"] = NearbyRegistry::TimeoutSeconds;
                   return HttpResponse::json(200, out);
               });

    router.add(
        "POST", "/api/v1/device/nearby/search", Access::Bearer, [this](const ApiRequest& req) {
            // A body that is not an object yields a null value, which the check below accepts as
            // no preference.
            const Json::Value prefer = req.body.isObject() ? req.body["prefer_ids"] : Json::Value();
            if (!prefer.isNull() && !prefer.isArray())
                return HttpResponse::error(400, "bad_request",
                                           "\"prefer_ids\" must be an array or null");
            std::vector<std::string> preferred;
            // Iterating a null Json::Value visits nothing, so a missing list gives an empty
            // preference.
            for (const Json::Value& id : prefer) {
                if (!id.isString())
                    return HttpResponse::error(400, "bad_request", "ids are strings");
                preferred.push_back(id.asString());
            }
            const std::string host = req.http.header("host");
            Json::Value list(Json::arrayValue);
            for (const std::string& id :
                 m_registry.search(req.caller.deviceId, req.body, preferred)) {
                // Ids the directory cannot describe are dropped, so the answer can be shorter than
                // the registry's list.
                if (auto device = m_directory.describe(id, host))
                    list.append(*device);
            }
            Json::Value out(Json::objectValue);
            out["device"] = list;
            return HttpResponse::json(200, out);
        });

    router.add("POST", "/api/v1/device/nearby/close", Access::Bearer,
               [this](const ApiRequest& req) {
                   m_registry.close(req.caller.deviceId);
                   return HttpResponse::json(200, Json::Value(Json::objectValue));
               });

    router.add("GET", "/control/nearby", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_registry.toJson()); });
}

} // namespace ParceloraService
