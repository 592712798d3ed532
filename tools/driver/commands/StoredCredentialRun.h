#pragma once

#include "TaskRunner.h"

#include "velkaro/rest/DeviceCredential.h"

class DriverContext;

// Runs a task with the credential kept in the data folder: the record is
// loaded first, saved the moment the device gets a new registration (so a run
// that is cut short does not lose it) and saved again at the end when log-in,
// log-out or a password change altered it.
class StoredCredentialRun
{
public:
    explicit StoredCredentialRun(DriverContext& context);

    // Returns the task's FINISHED code. Without an option the driver's own
    // addresses serve.
    int run(Velkaro::BaseTask& task, const Velkaro::BaseTask::Option* option = nullptr,
            const TaskRunner::EventHandler& extra = {});
    DeviceCredential& credential() { return m_credential; }

private:
    void save();

    DriverContext& m_context;
    DeviceCredential m_credential;
};

// 0 for a task that finished well, 1 otherwise.
int exitCodeOf(int finishedCode);
