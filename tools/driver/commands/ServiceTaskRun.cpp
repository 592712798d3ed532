/*
 * Gives the driver's service tasks their addresses from the driver context, and runs such a task
 * through a StoredCredentialRun with that option, so the stored credential is loaded and saved
 * around the task.
 */
#include "ServiceTaskRun.h"

#include "DriverContext.h"

ServiceTaskOption::ServiceTaskOption(const DriverContext& context) : m_context(context) {}

std::string ServiceTaskOption::apiUrl() const
{
    return m_context.apiUrl();
}

std::string ServiceTaskOption::pushUrl() const
{
    return m_context.pushUrlText;
}

int runServiceTask(DriverContext& context, Velkaro::BaseTask& task,
                   const TaskRunner::EventHandler& extra,
                   const StoredCredentialRun::FailureText& failureText)
{
    ServiceTaskOption option(context);
    StoredCredentialRun session(context);
    // An empty failureText leaves the default reason in place.
    if (failureText)
        session.setFailureText(failureText);
    return session.run(task, &option, extra);
}
