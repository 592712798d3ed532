#pragma once

#include "TaskRunner.h"

#include "velkaro/rest/DeviceCredential.h"

#include <functional>
#include <string>

class DriverContext;

// Runs a task with the credential kept in the data folder: the record is
// loaded first, saved the moment the device gets a new registration (so a run
// that is cut short does not lose it) and saved again at the end when log-in,
// log-out or a password change altered it. A run that does not succeed says
// why on standard error.
class StoredCredentialRun
{
public:
    // Why a run did not succeed, in words; an empty text says nothing.
    using FailureText = std::function<std::string(const TaskOutcome&)>;

    explicit StoredCredentialRun(DriverContext& context);

    // Replaces the reason the run gives by default (FailureWords::reason).
    void setFailureText(FailureText text) { m_failureText = std::move(text); }

    // Returns the task's FINISHED code. Without an option the driver's own
    // addresses serve.
    int run(Velkaro::BaseTask& task, const Velkaro::BaseTask::Option* option = nullptr,
            const TaskRunner::EventHandler& extra = {});
    DeviceCredential& credential() { return m_credential; }

private:
    void save();

    DriverContext& m_context;
    DeviceCredential m_credential;
    FailureText m_failureText;
};

// 0 for a task that finished well, 1 otherwise.
int exitCodeOf(int finishedCode);
