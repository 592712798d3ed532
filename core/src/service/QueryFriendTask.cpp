/*
 * Looks up the given device ids through "friend/search" and keeps the devices listed in a 200
 * answer, with pictures if asked, for getValue and getValueAddress under key 256. A cancel is
 * passed on so the listing can stop early.
 */
#include "velkaro/service/QueryFriendTask.h"

namespace Velkaro {

QueryFriendTask::QueryFriendTask(std::vector<std::string> deviceIds, bool withPictures)
    : m_deviceIds(std::move(deviceIds)), m_withPictures(withPictures)
{
}

QueryFriendTask::~QueryFriendTask()
{
    stopAndJoin();
}

boost::any QueryFriendTask::getValue(int key) const
{
    if (key == 256)
        return m_devices;
    return AuthBaseTask::getValue(key);
}

const void* QueryFriendTask::getValueAddress(int key) const
{
    if (key == 256)
        return &m_devices;
    return AuthBaseTask::getValueAddress(key);
}

int QueryFriendTask::request()
{
    // Cleared first, so a failed run leaves an empty list and not an earlier run's.
    m_devices.clear();
    Json::Value body(Json::objectValue);
    Json::Value ids(Json::nullValue);
    for (const std::string& id : m_deviceIds)
        ids.append(id);
    body["device"] = ids;
    Json::Value answer;
    const int status = requestWithRetry(makeUrl("friend/search"), body, answer);
    if (status == 200)
        m_devices =
            DeviceInfo::listFromAnswer(answer, m_withPictures, [this] { return isCanceled(); });
    return status;
}

} // namespace Velkaro
