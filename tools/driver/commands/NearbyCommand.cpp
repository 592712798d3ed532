/*
 * Publishes this device for nearby search or withdraws it, each through a single service task.
 * Publish prints the timeout its task returns as "TIMEOUT <n>".
 */
#include "Commands.h"

#include "DriverContext.h"
#include "ServiceTaskRun.h"

#include "velkaro/service/CloseNearbyTask.h"
#include "velkaro/service/PublishNearbyTask.h"

#include <cstdio>

// nearby publish|close: makes this device visible nearby, or no longer.
int nearbyCommand(DriverContext& context, const std::vector<std::string>& args)
{
    if (args.size() == 1 && args[0] == "publish") {
        Velkaro::PublishNearbyTask task;
        const int finished = runServiceTask(context, task);
        if (finished != Velkaro::BaseTask::FINISHED_SUCCESS)
            return 1;
        // Read only after a success; boost::any_cast throws if the value is not an int.
        std::printf("TIMEOUT %d\n", boost::any_cast<int>(task.getValue(256)));
        return 0;
    }
    if (args.size() == 1 && args[0] == "close") {
        Velkaro::CloseNearbyTask task;
        return exitCodeOf(runServiceTask(context, task));
    }
    std::fprintf(stderr, "usage: nearby publish|close\n");
    return 2;
}
