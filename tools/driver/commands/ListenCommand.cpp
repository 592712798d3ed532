/*
 * Runs a push-listener task and prints each notification it posts as one line on standard output,
 * flushed at once so a reader on a pipe sees it as it comes. The callback given to runServiceTask
 * takes the key, plus the peer's device id when a peer finished receiving. It passes them through
 * TerminalText::plain and writes them in words or as the code's name. Listening ends by being
 * stopped: a canceled finish returns 0 and any other finish returns 1.
 */
#include "Commands.h"

#include "DriverContext.h"
#include "FailureWords.h"
#include "ServiceTaskRun.h"
#include "TerminalText.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/service/PushListenerTask.h"

#include <cstdio>
#include <string>

namespace {

using Velkaro::PushListenerTask;

// One notification in words.
std::string inWords(int code, const std::string& key, const std::string& peer)
{
    // An unknown code still prints, with its number, so no notification is dropped silently.
    switch (code) {
    case PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME:
        return "key " + key + " was sent to this device";
    case PushListenerTask::NOTIFICATION_RECEIVE_KEY:
        return "key " + key + " is waiting for this device";
    case PushListenerTask::NOTIFICATION_REQUEST_UPLOAD:
        return "key " + key + ": the service asks this device to send its files";
    case PushListenerTask::NOTIFICATION_REQUESTD_DOWNLOAD:
        return "key " + key + ": the service asks this device to receive its files";
    case PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED:
        return "key " + key + " was received by device " + peer;
    default:
        return "key " + key + ": notification " + std::to_string(code);
    }
}

} // namespace

// listen: prints every push notification as one line until SIGINT or SIGTERM:
// in words, or with --verbose as "<code name> <key>" (and the peer's device id
// for a finished peer download).
int listenCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: listen\n");
        return 2;
    }
    PushListenerTask task(true);
    const int finished = runServiceTask(
        context, task,
        [&](int type, int code, const void* param) {
            // Only notifications with a payload are printed; other event types and null params are
            // ignored.
            if (type != PushListenerTask::NOTIFICATION || !param)
                return;
            std::string key;
            std::string peer;
            // Only this code carries a PeerReceived; every other notification's param is read as
            // the key in a wide string.
            if (code == PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED) {
                const auto* received = static_cast<const PushListenerTask::PeerReceived*>(param);
                key = Velkaro::toUtf8(received->key);
                peer = received->peerDeviceId;
            } else {
                key = Velkaro::toUtf8(*static_cast<const std::wstring*>(param));
            }
            // Key and peer come from the service, so both go through plain before they reach the
            // terminal.
            key = TerminalText::plain(key);
            peer = TerminalText::plain(peer);
            // In verbose form the peer follows after a space only when there is one, e.g. "<name>
            // K1" or "<name> K1 D7".
            if (context.verbose)
                std::printf("%s %s%s%s\n", task.codeName(code), key.c_str(),
                            peer.empty() ? "" : " ", peer.c_str());
            else
                std::printf("%s\n", inWords(code, key, peer).c_str());
            std::fflush(stdout);
        },
        // Being stopped is how listening ends.
        [&task](const TaskOutcome& outcome) {
            // An interrupted run gets an empty text; every other ending is described by
            // FailureWords::reason.
            return outcome.interrupted ? std::string() : FailureWords::reason(task, outcome);
        });
    // Cancel is the expected ending, so even a success counts as 1.
    return finished == Velkaro::BaseTask::FINISHED_CANCEL ? 0 : 1;
}
