#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>

namespace Velkaro {

// Reports this device's profile to the service and learns whether the client
// must be updated. Results: 256 the required version, 257 the service's
// message (std::string each, also when the update is needed).
class UpdateDeviceTask : public AuthBaseTask
{
public:
    enum UpdateCode
    {
        ERROR_NEED_UPDATE = (ERROR << 8) | 10,
    };

    enum Result
    {
        RequiredVersion = 256,
        UpdateMessage = 257,
    };

    UpdateDeviceTask() = default;
    ~UpdateDeviceTask() override;

    const char* codeName(int code) const override;
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_update_device"; }

private:
    std::string m_requiredVersion;
    std::string m_updateMessage;
};

} // namespace Velkaro
