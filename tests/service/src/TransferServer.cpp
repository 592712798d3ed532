/*
 * Registers two POST routes, one for each side of a key, whose shared handler reads a client's
 * state request into a TransferSession::Report and hands it to the transfer store's exchange. The
 * handler answers with the text of the reply the store returns, or with HttpResponse::dropped()
 * when the store drops the request or returns no answer. readReport reads the body loosely, and
 * stringOf yields an empty string for any member that is not a string.
 */
#include "TransferServer.h"

#include "Router.h"
#include "TransferPaths.h"
#include "TransferStore.h"

namespace ParceloraService {

namespace {

std::string stringOf(const Json::Value& body, const char* name)
{
    const Json::Value& v = body[name];
    return v.isString() ? v.asString() : std::string();
}

// What the client's state request says; members of the wrong type count as
// absent, so a hostile request is answered, never refused. A file list read
// without a tree comes as listed, and is taken over.
TransferSession::Report readReport(const Json::Value& body,
                                   std::vector<TransferSession::File>* listed)
{
    TransferSession::Report report;
    // A body that is not an object gives the default report: an empty state, no files, port 0 and
    // task time 0.
    if (!body.isObject())
        return report;
    report.state = stringOf(body, "state");
    report.wantParallel = body["parallel_transfer"].isBool() && body["parallel_transfer"].asBool();
    report.listenPort = body["listen_port"].isInt() ? body["listen_port"].asInt() : 0;
    report.deviceIp = stringOf(body, "device_ip");
    report.taskTime = body["task_time"].isUInt64() ? body["task_time"].asUInt64() : 0;
    const Json::Value& files = body["file"];
    // listed is the list that came with the request, already read. It wins over any "file" member
    // and is moved out, so the caller's vector is left in its moved-from state.
    if (listed) {
        report.hasFiles = true;
        report.files = std::move(*listed);
    } else if (files.isArray()) {
        report.hasFiles = true;
        report.files.reserve(files.size());
        for (const Json::Value& f : files) {
            TransferSession::File file;
            // An entry that is not an object still takes its slot, with an empty name and zero
            // size and time. The later entries keep their indexes, which the session uses as file
            // numbers.
            if (f.isObject()) {
                file.name = stringOf(f, "name");
                file.size = f["size"].isUInt64() ? f["size"].asUInt64() : 0;
                file.time = f["time"].isInt64() ? f["time"].asInt64() : 0;
            }
            report.files.push_back(std::move(file));
        }
    }
    // blackList is a set, so a repeated entry counts once.
    const Json::Value& black = body["black_list"];
    if (black.isArray()) {
        for (const Json::Value& b : black) {
            if (b.isString())
                report.blackList.insert(b.asString());
        }
    }
    return report;
}

} // namespace

void TransferServer::addRoutes(Router& router)
{
    // Both routes use the same handler and differ only in the captured role and the path suffix.
    for (auto role : {TransferSession::Role::Sender, TransferSession::Role::Receiver}) {
        std::string path = std::string(TransferPaths::Base) +
                           (role == TransferSession::Role::Sender ? "send" : "recv");
        router.add(
            "POST", path, Access::Basic,
            [this, role](const ApiRequest& req) {
                const Json::Value& body = req.body;
                // The direct channel is chosen only when "mode" equals the string "direct". Any
                // other value, or no value, picks the other channel.
                bool directChannel = body.isObject() && body["mode"] == "direct";
                std::string key = body.isObject() ? stringOf(body, "key") : std::string();
                bool dropped = false;
                // The answer is a shared pointer to the store's kept Reply. The response aliases
                // its text member, so the string lives as long as either owner.
                const TransferSession::Answer answer =
                    m_transfers.exchange(role, req.caller.deviceId, key, directChannel,
                                         readReport(body, req.list.get()), dropped);
                if (dropped || !answer)
                    return HttpResponse::dropped();
                // The answer kept for a side that asks again goes out as it is kept.
                return HttpResponse::jsonText(
                    200, std::shared_ptr<const std::string>(answer, &answer->text));
            },
            "file");
    }
}

} // namespace ParceloraService
