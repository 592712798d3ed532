/*
 * Keeps one lazily created updater that passes a device-update request to the task manager with
 * itself as the receiver. It emits signalFinished only when the task reports success.
 */
#include "AuthUpdater.h"

#include "ParamUpdateDevice.h"
#include "SingleAppInstance.h"
#include "TaskManager.h"

#include <velkaro/runtime/BaseTask.h>

AuthUpdater* AuthUpdater::s_instance = nullptr;

AuthUpdater* AuthUpdater::instance()
{
    if (!s_instance)
        s_instance = new AuthUpdater;
    return s_instance;
}

void AuthUpdater::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

void AuthUpdater::startTask()
{
    const ParamUpdateDevice request;
    TaskManager::instance()->addTask(&request, this);
}

bool AuthUpdater::run()
{
    startTask();
    // The task is added even while quitting; the result only tells the caller not to wait for it.
    return !SingleAppInstance::isQuitting();
}

void AuthUpdater::recvSigFinish(const int& state)
{
    // Any state other than success ends silently, with no signal.
    if (state == Velkaro::BaseTask::FINISHED_SUCCESS)
        emit signalFinished();
}

// Errors are received and ignored, so a failed update emits nothing.
void AuthUpdater::recvSigError(const int&) {}
