/*
 * Serves deleting, pushing, querying and answering keys on top of TransferStore, PushedKeys,
 * PushChannels and DeviceDirectory. A push needs the caller to own the key and the target to be a
 * device the directory knows. It stores a PushedKeys record stamped with State::nowMs() and
 * notifies the target's channel. The target then looks the push up with query and answers it with
 * reply. Delete expires the key and drops its push records together, and a control route dumps
 * every push record as JSON.
 */
#include "KeyPushApi.h"

#include "DeviceDirectory.h"
#include "PushChannels.h"
#include "PushedKeys.h"
#include "Router.h"
#include "State.h"
#include "TransferPaths.h"
#include "TransferStore.h"

namespace ParceloraService {

namespace {

HttpResponse noSuchKey()
{
    return HttpResponse::error(404, "no_such_key");
}

// An optional string member; false when it is there but not a string.
bool optionalText(const Json::Value& body, const char* name, std::string& out)
{
    // A missing or null member leaves out empty and succeeds, so callers cannot tell absence from
    // an empty string.
    out.clear();
    if (!body.isObject() || !body.isMember(name) || body[name].isNull())
        return true;
    if (!body[name].isString())
        return false;
    out = body[name].asString();
    return true;
}

} // namespace

void KeyPushApi::addRoutes(Router& router)
{
    router.add("POST", "/api/v1/key/delete/{key}", Access::Bearer, [this](const ApiRequest& req) {
        const std::string& number = req.params.at("key");
        auto key = m_transfers.findKey(number);
        // Another device's key is not this device's to know of.
        if (!key || key->deviceId != req.caller.deviceId)
            return noSuchKey();
        // Expiring the key alone would leave its push records behind. Removing them as well means
        // a later query for this number finds no push and answers 404.
        m_transfers.expireKey(number);
        m_pushes.removeKey(number);
        return HttpResponse::json(200, Json::Value(Json::objectValue));
    });

    router.add("POST", "/api/v1/key/push/query/{key}", Access::Bearer,
               [this](const ApiRequest& req) {
                   const std::string& number = req.params.at("key");
                   auto key = m_transfers.findKey(number);
                   // Both the key and a push record under this key and the caller's device id must
                   // exist; either one missing gives the same 404.
                   auto push = m_pushes.find(number, req.caller.deviceId);
                   if (!key || !push)
                       return noSuchKey();
                   Json::Value out(Json::objectValue);
                   out["key"] = number;
                   out["expires_time"] = Json::Int64(key->expiresMs / 1000);
                   out["sent_time"] = Json::Int64(push->sentMs / 1000);
                   out["file_number"] = Json::UInt64(key->files.size());
                   std::uint64_t total = 0;
                   for (const auto& f : key->files)
                       total += f.size;
                   out["file_size"] = Json::UInt64(total);
                   out["comment"] = push->comment;
                   out["thumbnail"] = push->thumbnail;
                   const std::string host = req.http.header("host");
                   // The thumbnail URL is added only when the store holds an image for the key's
                   // token and a Host header gives an address to build it on.
                   if (m_transfers.thumbnail(key->thumbnailToken) && !host.empty())
                       out["thumbnail_url"] =
                           "http://" + host + TransferPaths::Thumbnail + key->thumbnailToken;
                   // The sender's profile comes from the directory. If it knows no such device,
                   // device_name, profile_name and os_type go out as empty strings rather than
                   // being left out.
                   const auto sender = m_directory.describe(key->deviceId, host);
                   out["device_id"] = key->deviceId;
                   for (const char* name : {"device_name", "profile_name", "os_type"})
                       out[name] = sender ? (*sender)[name] : Json::Value("");
                   return HttpResponse::json(200, out);
               });

    router.add("POST", "/api/v1/key/push/reply/{key}", Access::Bearer,
               [this](const ApiRequest& req) {
                   const std::string& number = req.params.at("key");
                   std::string status;
                   // A missing status reads as empty and so fails the accept/ignore check like any
                   // other word.
                   if (!optionalText(req.body, "status", status) ||
                       (status != "accept" && status != "ignore"))
                       return HttpResponse::error(400, "bad_request",
                                                  "\"status\" is \"accept\" or \"ignore\"");
                   // An unknown key and a push that setReply will not accept both answer 404.
                   if (!m_transfers.findKey(number) ||
                       !m_pushes.setReply(number, req.caller.deviceId, status))
                       return noSuchKey();
                   return HttpResponse::json(200, Json::Value(Json::objectValue));
               });

    // After "query" and "reply", whose paths it would match too.
    router.add("POST", "/api/v1/key/push/{key}/{device}", Access::Bearer,
               [this](const ApiRequest& req) {
                   const std::string& number = req.params.at("key");
                   const std::string& target = req.params.at("device");
                   auto key = m_transfers.findKey(number);
                   // Only the key's owner may push it; another device's key looks just as absent
                   // as a missing one.
                   if (!key || key->deviceId != req.caller.deviceId)
                       return noSuchKey();
                   // An empty host is passed because only whether the device exists is used here.
                   if (!m_directory.describe(target, std::string()))
                       return HttpResponse::error(404, "unknown_device");
                   PushedKeys::Push push;
                   if (!optionalText(req.body, "comment", push.comment) ||
                       !optionalText(req.body, "thumbnail", push.thumbnail))
                       return HttpResponse::error(400, "bad_request",
                                                  "\"comment\" and \"thumbnail\" are strings");
                   push.key = number;
                   push.senderDeviceId = req.caller.deviceId;
                   push.targetDeviceId = target;
                   // The push is stored before the notification goes out, so a target that queries
                   // as soon as "recv_key" arrives finds it.
                   push.sentMs = State::nowMs();
                   m_pushes.add(push);
                   m_channels.notify(target, PushChannels::Notification{number, "recv_key", ""});
                   Json::Value out(Json::objectValue);
                   out["received_device_id"] = target;
                   return HttpResponse::json(200, out);
               });

    // Needs no credentials, unlike the device routes above.
    router.add("GET", "/control/pushed-keys", Access::Open,
               [this](const ApiRequest&) { return HttpResponse::json(200, m_pushes.toJson()); });
}

} // namespace ParceloraService
