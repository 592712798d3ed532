/*
 * Reports whether this version must be updated by reading "required_version", "update_message" and
 * "need_update" from the device update answer. Authentication may already have fetched that
 * answer. When an update is required, it posts ERROR_NEED_UPDATE and returns 0.
 */
#include "velkaro/service/UpdateDeviceTask.h"

#include "velkaro/runtime/Json.h"

namespace Velkaro {

UpdateDeviceTask::~UpdateDeviceTask()
{
    stopAndJoin();
}

const char* UpdateDeviceTask::codeName(int code) const
{
    if (code == ERROR_NEED_UPDATE)
        return "ERROR_NEED_UPDATE";
    return AuthBaseTask::codeName(code);
}

boost::any UpdateDeviceTask::getValue(int key) const
{
    switch (key) {
    case RequiredVersion:
        return m_requiredVersion;
    case UpdateMessage:
        return m_updateMessage;
    default:
        return AuthBaseTask::getValue(key);
    }
}

const void* UpdateDeviceTask::getValueAddress(int key) const
{
    switch (key) {
    case RequiredVersion:
        return &m_requiredVersion;
    case UpdateMessage:
        return &m_updateMessage;
    default:
        return AuthBaseTask::getValueAddress(key);
    }
}

int UpdateDeviceTask::request()
{
    // An authentication in this run has sent "device/update" already. A try of
    // our own that failed leaves a null answer, so it is sent again.
    const Json::Value* answer = deviceUpdateAnswer();
    if (!answer || !answer->isObject()) {
        const int status = updateDevice();
        if (status != 200)
            return status;
        answer = deviceUpdateAnswer();
    }
    // Kept even when an update is required, so the caller can read the version and message under
    // RequiredVersion and UpdateMessage.
    m_requiredVersion = jsonGetString(*answer, "required_version", "");
    m_updateMessage = jsonGetString(*answer, "update_message", "");
    // A missing flag means that no update is needed.
    if (jsonGetBool(*answer, "need_update", false)) {
        postEvent(ERROR, ERROR_NEED_UPDATE);
        return 0;
    }
    return 200;
}

} // namespace Velkaro
