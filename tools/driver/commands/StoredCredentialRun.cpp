/*
 * Wraps a task run in loading and saving the stored device credential. The constructor loads the
 * record, run() watches the event stream to save as soon as a new device id arrives, compares
 * snapshots afterwards, and prints why a run failed.
 */
#include "StoredCredentialRun.h"

#include "DriverContext.h"
#include "FailureWords.h"

#include "velkaro/rest/AuthBaseTask.h"

#include <cstdio>

StoredCredentialRun::StoredCredentialRun(DriverContext& context) : m_context(context)
{
    m_context.credentials().load(m_credential);
}

void StoredCredentialRun::save()
{
    if (!m_context.credentials().save(m_credential))
        std::fprintf(stderr, "cannot save the credential to %s\n",
                     m_context.credentials().path().c_str());
}

int StoredCredentialRun::run(Velkaro::BaseTask& task, const Velkaro::BaseTask::Option* option,
                             const TaskRunner::EventHandler& extra)
{
    // Taken before the task runs, so the end of run() saves again only if a device or user id or
    // password actually changed.
    const DeviceCredential::Snapshot before = m_credential.snapshot();
    task.setCredential(&m_credential);
    task.setOption(option ? option : &m_context);
    const TaskOutcome outcome =
        TaskRunner::run(task, m_context.verbose, [&](int type, int code, const void* param) {
            if (type == Velkaro::BaseTask::PREPARING &&
                code == Velkaro::AuthBaseTask::PREPARING_UPDATED_DEVICE_ID)
                save();
            if (extra)
                extra(type, code, param);
        });
    const DeviceCredential::Snapshot after = m_credential.snapshot();
    if (after.deviceId != before.deviceId || after.devicePassword != before.devicePassword ||
        after.userId != before.userId || after.userPassword != before.userPassword)
        save();
    // An interrupted run prints its reason without the "failed: " prefix, and an empty reason
    // prints nothing at all.
    if (!outcome.succeeded()) {
        const std::string reason =
            m_failureText ? m_failureText(outcome) : FailureWords::reason(task, outcome);
        if (!reason.empty())
            std::fprintf(stderr, "%s%s\n", outcome.interrupted ? "" : "failed: ", reason.c_str());
    }
    return outcome.finished;
}

int exitCodeOf(int finishedCode)
{
    return finishedCode == Velkaro::BaseTask::FINISHED_SUCCESS ? 0 : 1;
}
