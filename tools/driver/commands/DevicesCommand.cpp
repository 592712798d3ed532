/*
 * Lists devices for the devices command. It reads a subcommand and flags, then builds one of three
 * service tasks: the account's device list, a query by device id, or a nearby search. The task
 * runs through runServiceTask, and the device vector it leaves behind is printed as tab-separated
 * lines. A wrong form prints the usage and returns 2; a task that does not finish with success
 * returns 1.
 */
#include "Commands.h"

#include "DriverContext.h"
#include "ServiceTaskRun.h"

#include "velkaro/service/GetDeviceListTask.h"
#include "velkaro/service/QueryFriendTask.h"
#include "velkaro/service/SearchNearbyTask.h"
#include "velkaro/runtime/TextCodec.h"

#include <cstdio>
#include <memory>

namespace {

const char* const DevicesUsage = "usage: devices mine [--pictures]\n"
                                 "       devices friends [--pictures] DEVICE_ID...\n"
                                 "       devices nearby [--pictures] [PREFERRED_ID...]\n";

int usage()
{
    std::fprintf(stderr, "%s", DevicesUsage);
    // Exit code 2 marks a usage error, apart from 1 for a failed task.
    return 2;
}

// One line per device: id, os type, device name, profile name, whether it
// has a push id, and the size of its picture, separated by tabs.
void printDevices(const std::vector<Velkaro::DeviceInfo>& devices)
{
    for (const Velkaro::DeviceInfo& d : devices) {
        std::printf("%s\t%s\t%s\t%s\t%s\t%zu\n", d.deviceId.c_str(), d.osType.c_str(),
                    d.deviceName.c_str(), Velkaro::toUtf8(d.profileName).c_str(),
                    d.hasPushId ? "push" : "-", d.picture.size());
    }
}

} // namespace

// devices mine|friends|nearby: the account's devices, devices by id, and the
// devices published nearby.
int devicesCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.empty())
        return usage();
    bool pictures = false;
    std::vector<std::string> ids;
    // "--pictures" may come anywhere after the subcommand, and every other word is taken as a
    // device id, so a mistyped flag becomes an id.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--pictures")
            pictures = true;
        else
            ids.push_back(args[i]);
    }

    std::unique_ptr<Velkaro::BaseTask> task;
    // "mine" takes no ids and "friends" needs at least one, while "nearby" takes any number, none
    // included. For example, "devices mine X" falls through to the usage.
    if (args[0] == "mine" && ids.empty())
        task = std::make_unique<Velkaro::GetDeviceListTask>(pictures);
    else if (args[0] == "friends" && !ids.empty())
        task = std::make_unique<Velkaro::QueryFriendTask>(ids, pictures);
    else if (args[0] == "nearby")
        task = std::make_unique<Velkaro::SearchNearbyTask>(ids, pictures);
    else
        return usage();

    const int finished = runServiceTask(context, *task);
    if (finished != Velkaro::BaseTask::FINISHED_SUCCESS)
        return 1;
    // The result is read only after a success, and is read as a vector of DeviceInfo whichever of
    // the three tasks ran.
    printDevices(*static_cast<const std::vector<Velkaro::DeviceInfo>*>(task->getValueAddress(256)));
    return 0;
}
