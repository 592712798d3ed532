#include "Commands.h"

#include "DriverContext.h"
#include "ServiceTaskRun.h"

#include "velkaro/service/PushListenerTask.h"
#include "velkaro/runtime/TextCodec.h"

#include <cstdio>

// listen: prints every push notification as one line, "<code name> <key>"
// (and the peer's device id for a finished peer download), until SIGINT or
// SIGTERM.
int listenCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: listen\n");
        return 2;
    }
    using Velkaro::PushListenerTask;
    PushListenerTask task(true);
    const int finished =
        runServiceTask(context, task, [&task](int type, int code, const void* param) {
            if (type != PushListenerTask::NOTIFICATION || !param)
                return;
            if (code == PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED) {
                const auto* peer = static_cast<const PushListenerTask::PeerReceived*>(param);
                std::printf("%s %s %s\n", task.codeName(code), Velkaro::toUtf8(peer->key).c_str(),
                            peer->peerDeviceId.c_str());
            } else {
                const auto* key = static_cast<const std::wstring*>(param);
                std::printf("%s %s\n", task.codeName(code), Velkaro::toUtf8(*key).c_str());
            }
            std::fflush(stdout);
        });
    return finished == Velkaro::BaseTask::FINISHED_CANCEL ? 0 : 1;
}
