#pragma once

#include "TaskRunner.h"

#include "velkaro/DeviceCredential.h"

namespace Velkaro {
class AuthBaseTask;
}
class DriverContext;

// Runs an authenticated task with the credential kept in the data folder: the
// record is loaded first, saved the moment the device gets a new registration
// (so a run that is cut short does not lose it) and saved again at the end,
// when log-in, log-out or a password change may have altered the user.
class StoredCredentialRun
{
public:
    explicit StoredCredentialRun(DriverContext& context);

    // Returns the task's FINISHED code.
    int run(Velkaro::AuthBaseTask& task, const TaskRunner::EventHandler& extra = {});
    DeviceCredential& credential() { return m_credential; }

    static int exitCode(int finishedCode);

private:
    void save();

    DriverContext& m_context;
    DeviceCredential m_credential;
};
