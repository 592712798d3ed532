#pragma once

#include <velkaro/rest/DeviceCredential.h>

#include <memory>
#include <mutex>

// Owns the one credentials record that every core task of the process shares,
// loaded from the stored device id and password, and stores a new device
// registration back into the settings.
class DeviceCredentialHolder
{
public:
    static DeviceCredentialHolder* instance();
    // After every task is gone (TaskManager::deleteInstance).
    static void deleteInstance();

    // Created on the first call from DEVID and DEVPASSWORD, with no user and
    // no token.
    DeviceCredential* credential();

    // Stores the record's device id and password as DEVID and DEVPASSWORD.
    // Called on a core task's event thread after the task registered the
    // device. It copies the two fields under the record's field lock only:
    // the authentication lock may be held by a worker that waits for nothing
    // of ours, but it is no business of a settings write.
    void saveDevice();

private:
    DeviceCredentialHolder() = default;

    std::mutex m_mutex;
    std::unique_ptr<DeviceCredential> m_credential;
    // One save at a time, so that the last save stores the newest record.
    std::mutex m_saveMutex;

    static std::mutex s_instanceMutex;
    static std::unique_ptr<DeviceCredentialHolder> s_instance;
};
