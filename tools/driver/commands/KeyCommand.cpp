/*
 * Handles the key command, which acts on a key through one of four service tasks: delete, push to
 * a device with an optional comment and thumbnail, query, and reply. keyCommand checks the action
 * word and the argument count. It then either runs the task itself or hands over to pushKey or
 * queryKey. Each task runs through runServiceTask, and its finish code becomes the exit code;
 * malformed arguments give 2. Only query prints anything: the key's details, one field per line.
 */
#include "Commands.h"

#include "DriverContext.h"
#include "ServiceTaskRun.h"

#include "velkaro/service/DeleteKeyTask.h"
#include "velkaro/service/PictureTransfer.h"
#include "velkaro/service/PushKeyTask.h"
#include "velkaro/service/QueryPushKeyTask.h"
#include "velkaro/service/ReplyPushKeyTask.h"
#include "velkaro/runtime/TextCodec.h"

#include <cstdio>

namespace {

const char* const KeyUsage = "usage: key delete KEY\n"
                             "       key push KEY DEVICE_ID [--comment TEXT] [--thumbnail FILE]\n"
                             "       key query KEY\n"
                             "       key reply KEY accept|ignore\n";

int usage()
{
    std::fprintf(stderr, "%s", KeyUsage);
    return 2;
}

// args[1] is the key and args[2] the device id; from index 3 on come option and value pairs.
int pushKey(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return usage();
    std::string comment;
    std::vector<unsigned char> thumbnail;
    // Steps by two so each option is paired with its value. A trailing option with no value, as in
    // "key push K D --comment", fails the check below and prints the usage.
    for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == "--comment") {
            // A repeated --comment overwrites the earlier value.
            comment = args[i + 1];
        } else if (args[i] == "--thumbnail") {
            if (!Velkaro::readFileBytes(Velkaro::fromUtf8(args[i + 1]), thumbnail)) {
                std::fprintf(stderr, "cannot read %s\n", args[i + 1].c_str());
                // An unreadable thumbnail is reported with 2, like a usage error, not as a task
                // failure.
                return 2;
            }
        } else {
            return usage();
        }
    }
    // The key and the comment go in as wide strings, while the device id stays in UTF-8.
    Velkaro::PushKeyTask task(Velkaro::fromUtf8(args[1]), args[2], Velkaro::fromUtf8(comment),
                              thumbnail);
    return exitCodeOf(runServiceTask(context, task));
}

int queryKey(DriverContext& context, const std::vector<std::string>& args)
{
    // Only the exact form "query KEY" is accepted.
    if (args.size() != 2)
        return usage();
    Velkaro::QueryPushKeyTask task(Velkaro::fromUtf8(args[1]));
    const int finished = runServiceTask(context, task);
    if (finished != Velkaro::BaseTask::FINISHED_SUCCESS)
        return 1;
    // Read only after a success; the pointer is into the task, which stays alive until the
    // printing below is done.
    const auto* info =
        static_cast<const Velkaro::QueryPushKeyTask::KeyInfo*>(task.getValueAddress(256));
    std::printf("key: %s\n", Velkaro::toUtf8(info->key).c_str());
    std::printf("expires_time: %d\n", info->expiresTime);
    std::printf("sent_time: %d\n", info->sentTime);
    std::printf("file_number: %d\n", info->fileNumber);
    // Widened to unsigned long long so it matches %llu, whatever fileSize's own type is.
    std::printf("file_size: %llu\n", static_cast<unsigned long long>(info->fileSize));
    std::printf("comment: %s\n", Velkaro::toUtf8(info->comment).c_str());
    std::printf("thumbnail_bytes: %zu\n", info->thumbnail.size());
    std::printf("device_id: %s\n", info->deviceId.c_str());
    std::printf("device_name: %s\n", info->deviceName.c_str());
    std::printf("profile_name: %s\n", Velkaro::toUtf8(info->profileName).c_str());
    std::printf("os_type: %s\n", info->osType.c_str());
    return 0;
}

} // namespace

// key delete|push|query|reply ...: the keys of this device and the keys
// pushed to it.
int keyCommand(DriverContext& context, const std::vector<std::string>& args)
{
    // Every action needs at least the key; push and query check their own counts further on.
    if (args.size() < 2)
        return usage();
    const std::string& action = args[0];
    if (action == "delete" && args.size() == 2) {
        Velkaro::DeleteKeyTask task(Velkaro::fromUtf8(args[1]));
        return exitCodeOf(runServiceTask(context, task));
    }
    if (action == "push")
        return pushKey(context, args);
    if (action == "query")
        return queryKey(context, args);
    // Any reply word other than accept or ignore falls to the usage; accept is passed as true and
    // ignore as false.
    if (action == "reply" && args.size() == 3 && (args[2] == "accept" || args[2] == "ignore")) {
        Velkaro::ReplyPushKeyTask task(Velkaro::fromUtf8(args[1]), args[2] == "accept");
        return exitCodeOf(runServiceTask(context, task));
    }
    return usage();
}
