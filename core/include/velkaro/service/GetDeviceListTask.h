/*
 * Lists the logged-in account's devices as a task that needs a log-in: request fills m_devices,
 * which callers read afterwards through getValue or getValueAddress under key 256.
 */
#pragma once

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/service/DeviceInfo.h"

#include <vector>

namespace Velkaro {

// The devices of the logged-in account.
class GetDeviceListTask : public AuthBaseTask
{
public:
    explicit GetDeviceListTask(bool withPictures);
    ~GetDeviceListTask() override;

    bool requiresLogin() const override { return true; }
    // 256: std::vector<DeviceInfo>.
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_get_device_list"; }

private:
    // Whether device pictures are wanted along with the records.
    bool m_withPictures;
    std::vector<DeviceInfo> m_devices;
};

} // namespace Velkaro
