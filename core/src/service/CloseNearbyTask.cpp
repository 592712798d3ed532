/*
 * A task whose request posts to the device/nearby/close endpoint and returns the status.
 */
#include "velkaro/service/CloseNearbyTask.h"

namespace Velkaro {

CloseNearbyTask::CloseNearbyTask() = default;

CloseNearbyTask::~CloseNearbyTask()
{
    stopAndJoin();
}

int CloseNearbyTask::request()
{
    return post(makeUrl("device/nearby/close"));
}

} // namespace Velkaro
