/*
 * Both slots write the outcome and emit quit, which ends the local loop in run; run returns
 * m_result after the loop, so a deadline that passes with no outcome returns false.
 */
#include "SyncTaskRunner.h"

#include "AppDelays.h"
#include "TaskBase.h"
#include "TaskManager.h"

#include <velkaro/runtime/BaseTask.h>

#include <QEventLoop>
#include <QTimer>

SyncTaskRunner::SyncTaskRunner(QObject* parent) : QObject(parent) {}

bool SyncTaskRunner::run(const ParamBase& request)
{
    // Reset on each call, so an earlier request's outcome never carries over into this one.
    m_result = false;
    m_errorCode = 0;
    TaskBase* task = TaskManager::instance()->addTask(&request, this);
    // The request could not be queued: false, with the error code left at 0.
    if (!task)
        return false;
    task->join();

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(this, &SyncTaskRunner::quit, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(AppDelays::scaledMsecs(AppDelays::ServiceReplyWait));
    loop.exec();
    return m_result;
}

void SyncTaskRunner::recvSigFinish(const int& state)
{
    m_result = (state == Velkaro::BaseTask::FINISHED_SUCCESS);
    emit quit();
}

void SyncTaskRunner::recvSigError(const int& state)
{
    m_result = false;
    m_errorCode = state;
    emit quit();
}
