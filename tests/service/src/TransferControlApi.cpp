/*
 * Adds the control routes for keys, transfers and the relay hold. The routes are open and work
 * directly on the transfer store and the relay store, which the double shares with the
 * client-facing APIs. Each route checks its JSON body before changing anything, and answers a bad
 * member with 400.
 */
#include "TransferControlApi.h"

#include "RelayStore.h"
#include "Router.h"
#include "TransferStore.h"

namespace ParceloraService {

namespace {

// Reads the optional "key" member; false when it is there but no string.
bool keyMember(const Json::Value& body, std::string& key)
{
    // An absent key leaves key empty and returns true, which the routes read as "all keys" or "no
    // particular key".
    key.clear();
    if (!body.isObject() || !body.isMember("key"))
        return true;
    if (!body["key"].isString())
        return false;
    key = body["key"].asString();
    // A key given as an empty string is also refused, matching the 400 message.
    return !key.empty();
}

} // namespace

void TransferControlApi::addRoutes(Router& router)
{
    router.add("GET", "/control/transfers", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_transfers.toJson()); });

    router.add("POST", "/control/keys/expire", Access::Open, [this](const ApiRequest& req) {
        std::string key;
        if (!keyMember(req.body, key))
            return HttpResponse::error(400, "bad_request", "\"key\" must be a non-empty string");
        Json::Value out(Json::objectValue);
        if (key.empty()) {
            // Without a key, every key is expired and the count returned by the store is reported.
            out["expired"] = m_transfers.expireAll();
        } else {
            if (!m_transfers.expireKey(key))
                return HttpResponse::error(404, "unknown_key");
            out["expired"] = 1;
        }
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/control/relay/hold", Access::Open, [this](const ApiRequest& req) {
        const Json::Value& bytes = req.body.isObject() ? req.body["after_bytes"] : Json::Value();
        // The value is checked as a signed number first, so a negative or zero value gets 400
        // before it could wrap into a huge unsigned count.
        if (!bytes.isIntegral() || bytes.asLargestInt() < 1)
            return HttpResponse::error(400, "bad_request", "\"after_bytes\" must be above 0");
        m_relay.holdAfter(bytes.asLargestUInt());
        Json::Value out(Json::objectValue);
        // The accepted value is echoed back unchanged.
        out["after_bytes"] = bytes;
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/control/relay/release", Access::Open, [this](const ApiRequest&) {
        Json::Value out(Json::objectValue);
        // Reports whatever the relay store returns when it ends the hold.
        out["released"] = m_relay.release();
        return HttpResponse::json(200, out);
    });

    router.add("POST", "/control/transfer-policy", Access::Open, [this](const ApiRequest& req) {
        std::string key;
        if (!keyMember(req.body, key))
            return HttpResponse::error(400, "bad_request", "\"key\" must be a non-empty string");
        // The whole body, including its "key" member, is passed on as the changes.
        Json::Value changes = req.body.isObject() ? req.body : Json::Value(Json::objectValue);
        Json::Value result;
        std::string error;
        if (!m_transfers.setPolicy(key, changes, result, error)) {
            // An empty error means the key is unknown, which gets 404, while a filled error is a
            // bad policy, which gets 400.
            if (error.empty())
                return HttpResponse::error(404, "unknown_key");
            return HttpResponse::error(400, "bad_policy", error);
        }
        return HttpResponse::json(200, result);
    });
}

} // namespace ParceloraService
