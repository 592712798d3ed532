#include "ServiceTaskRun.h"

#include "DriverContext.h"

#include <cstdio>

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
                   const TaskRunner::EventHandler& extra)
{
    DeviceCredential credential;
    context.credentials().load(credential);
    const DeviceCredential::Snapshot before = credential.snapshot();

    ServiceTaskOption option(context);
    task.setCredential(&credential);
    task.setOption(&option);
    const int finished = TaskRunner::run(task, extra);

    const DeviceCredential::Snapshot after = credential.snapshot();
    if (after.deviceId != before.deviceId || after.devicePassword != before.devicePassword ||
        after.userId != before.userId || after.userPassword != before.userPassword) {
        if (!context.credentials().save(credential))
            std::fprintf(stderr, "could not store the credential in %s\n",
                         context.credentials().path().c_str());
    }
    return finished;
}

int exitCodeOf(int finishedCode)
{
    return finishedCode == Velkaro::BaseTask::FINISHED_SUCCESS ? 0 : 1;
}
