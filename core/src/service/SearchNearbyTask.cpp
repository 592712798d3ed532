/*
 * Searches for nearby devices by sending the preferred ids under "prefer_ids" with the current
 * location and network facts to "device/nearby/search". It keeps the devices of a 200 answer, with
 * pictures if asked, under key 256, and clears them first so a failed run leaves none.
 */
#include "velkaro/service/SearchNearbyTask.h"

#include "velkaro/rest/LocationInfo.h"
#include "velkaro/rest/NetworkInfo.h"

namespace Velkaro {

SearchNearbyTask::SearchNearbyTask(std::vector<std::string> preferredIds, bool withPictures)
    : m_preferredIds(std::move(preferredIds)), m_withPictures(withPictures)
{
}

SearchNearbyTask::SearchNearbyTask(bool withPictures) : m_withPictures(withPictures) {}

SearchNearbyTask::~SearchNearbyTask()
{
    stopAndJoin();
}

boost::any SearchNearbyTask::getValue(int key) const
{
    if (key == 256)
        return m_devices;
    return AuthBaseTask::getValue(key);
}

const void* SearchNearbyTask::getValueAddress(int key) const
{
    if (key == 256)
        return &m_devices;
    return AuthBaseTask::getValueAddress(key);
}

int SearchNearbyTask::request()
{
    m_devices.clear();
    Json::Value body(Json::objectValue);
    // Starts null: jsoncpp turns it into an array at the first append, so an empty list (as from
    // the one-argument constructor) is sent as null.
    Json::Value ids(Json::nullValue);
    for (const std::string& id : m_preferredIds)
        ids.append(id);
    body["prefer_ids"] = ids;
    const LocationInfo location;
    const NetworkInfo network;
    Json::Value answer;
    const int status =
        requestWithInfo(makeUrl("device/nearby/search"), body, {&location, &network}, answer);
    if (status == 200)
        m_devices =
            DeviceInfo::listFromAnswer(answer, m_withPictures, [this] { return isCanceled(); });
    return status;
}

} // namespace Velkaro
