/*
 * Fetches the user's device list and exposes it under key 256, as a value or as an address.
 * Pictures are fetched too when asked for at construction.
 */
#include "velkaro/service/GetDeviceListTask.h"

namespace Velkaro {

GetDeviceListTask::GetDeviceListTask(bool withPictures) : m_withPictures(withPictures) {}

GetDeviceListTask::~GetDeviceListTask()
{
    stopAndJoin();
}

boost::any GetDeviceListTask::getValue(int key) const
{
    if (key == 256)
        return m_devices;
    return AuthBaseTask::getValue(key);
}

const void* GetDeviceListTask::getValueAddress(int key) const
{
    if (key == 256)
        return &m_devices;
    return AuthBaseTask::getValueAddress(key);
}

int GetDeviceListTask::request()
{
    // The list is cleared first, so a failed request leaves it empty.
    m_devices.clear();
    Json::Value answer;
    const int status = postForResponse(makeUrl("user/device/list"), answer);
    if (status == 200)
        m_devices =
            DeviceInfo::listFromAnswer(answer, m_withPictures, [this] { return isCanceled(); });
    return status;
}

} // namespace Velkaro
