/*
 * Wires the push server endpoints and their control hooks to PushChannels. A device's "sub" only
 * signals that something waits, with the newest pushed key as a hint. The device must follow it
 * with "get" to receive the notifications and empty its channel. The control routes let a test
 * read the channels, change the hold time and put any notification on a channel.
 */
#include "PushServerApi.h"

#include "PushChannels.h"
#include "Router.h"

namespace ParceloraService {

namespace {

// A missing or non-string member, or a body that is not an object, gives an empty string, which
// the notify route treats as absent.
std::string stringMember(const Json::Value& body, const char* name)
{
    if (!body.isObject() || !body[name].isString())
        return std::string();
    return body[name].asString();
}

} // namespace

void PushServerApi::addRoutes(Router& router)
{
    router.add("POST", "/push/v1/get", Access::Bearer, [this](const ApiRequest& req) {
        // An empty channel answers with an empty JSON array.
        return HttpResponse::json(200, m_channels.take(req.caller.deviceId));
    });

    router.add("POST", "/push/v1/sub", Access::Bearer, [this](const ApiRequest& req) {
        std::string latestKey;
        // wait leaves the notifications queued; only "get" removes them.
        switch (m_channels.wait(req.caller.deviceId, latestKey)) {
        case PushChannels::Wake::Shutdown:
            // On shutdown the connection is dropped without a response, so held polls end without
            // a status.
            return HttpResponse::dropped();
        case PushChannels::Wake::TimedOut:
            return HttpResponse::error(504, "poll_timeout");
        case PushChannels::Wake::Pending:
            break;
        }
        Json::Value out(Json::objectValue);
        if (!latestKey.empty())
            out["key"] = latestKey;
        return HttpResponse::json(200, out);
    });

    router.add("GET", "/control/push", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_channels.toJson()); });

    router.add("POST", "/control/push/hold", Access::Open, [this](const ApiRequest& req) {
        const Json::Value& hold = req.body.isObject() ? req.body["hold_ms"] : Json::Value();
        // isInt rejects null and non-integer values. The upper bound of 600000 ms is ten minutes;
        // 0 makes quiet polls time out at once.
        if (!hold.isInt() || hold.asInt() < 0 || hold.asInt() > 600000)
            return HttpResponse::error(400, "bad_request", "needs \"hold_ms\" from 0 to 600000");
        m_channels.setHoldMs(hold.asInt());
        Json::Value out(Json::objectValue);
        out["hold_ms"] = hold.asInt();
        return HttpResponse::json(200, out);
    });

    // Any notification onto a device's channel, for notifications whose
    // cause the service double does not play.
    router.add("POST", "/control/push/notify", Access::Open, [this](const ApiRequest& req) {
        PushChannels::Notification n;
        const std::string deviceId = stringMember(req.body, "device_id");
        n.key = stringMember(req.body, "key");
        n.action = stringMember(req.body, "action");
        n.peerDeviceId = stringMember(req.body, "peer_device_id");
        // key and peer_device_id may stay empty; an empty peer id is left out of the echoed
        // answer.
        if (deviceId.empty() || n.action.empty())
            return HttpResponse::error(400, "bad_request", "needs \"device_id\" and \"action\"");
        m_channels.notify(deviceId, n);
        return HttpResponse::json(200, PushChannels::toJson(n));
    });
}

} // namespace ParceloraService
