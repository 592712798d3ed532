/*
 * Publishes this device as nearby by sending an empty body with the current location and network
 * facts to "device/nearby/publish". On a 200 it keeps the answer's timeout, which getValue and
 * getValueAddress hand out under key 256.
 */
#include "velkaro/service/PublishNearbyTask.h"

#include "velkaro/runtime/Json.h"
#include "velkaro/rest/LocationInfo.h"
#include "velkaro/rest/NetworkInfo.h"

namespace Velkaro {

PublishNearbyTask::PublishNearbyTask() = default;

PublishNearbyTask::~PublishNearbyTask()
{
    stopAndJoin();
}

boost::any PublishNearbyTask::getValue(int key) const
{
    if (key == 256)
        return m_timeout;
    return AuthBaseTask::getValue(key);
}

const void* PublishNearbyTask::getValueAddress(int key) const
{
    if (key == 256)
        return &m_timeout;
    return AuthBaseTask::getValueAddress(key);
}

int PublishNearbyTask::request()
{
    Json::Value body(Json::objectValue);
    const LocationInfo location;
    const NetworkInfo network;
    Json::Value answer;
    const int status =
        requestWithInfo(makeUrl("device/nearby/publish"), body, {&location, &network}, answer);
    if (status == 200)
        m_timeout = jsonGetInt(answer, "timeout", 600);
    return status;
}

} // namespace Velkaro
