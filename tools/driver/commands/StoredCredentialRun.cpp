#include "StoredCredentialRun.h"

#include "DriverContext.h"

#include "velkaro/AuthBaseTask.h"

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

int StoredCredentialRun::run(Velkaro::AuthBaseTask& task, const TaskRunner::EventHandler& extra)
{
    task.setCredential(&m_credential);
    task.setOption(&m_context);
    const int finished = TaskRunner::run(task, [&](int type, int code, const void* param) {
        if (type == Velkaro::BaseTask::PREPARING &&
            code == Velkaro::AuthBaseTask::PREPARING_UPDATED_DEVICE_ID)
            save();
        if (extra)
            extra(type, code, param);
    });
    save();
    return finished;
}

int StoredCredentialRun::exitCode(int finishedCode)
{
    return finishedCode == Velkaro::BaseTask::FINISHED_SUCCESS ? 0 : 1;
}
