/*
 * Sends one log-out request through TaskManager and calls the manager's recvSigLogOut only when
 * the task ends in FINISHED_SUCCESS; any other final state reaches the manager as nothing at all.
 */
#include "LogoutTaskWidget.h"

#include "LogInOutManager.h"
#include "ParamLogOut.h"
#include "TaskManager.h"

#include <velkaro/runtime/BaseTask.h>

LogoutTaskWidget::LogoutTaskWidget(LogInOutManager* manager) : QObject(manager)
{
    connect(this, &LogoutTaskWidget::sendSigLogOut, manager, &LogInOutManager::recvSigLogOut);
}

void LogoutTaskWidget::logOut()
{
    const ParamLogOut request;
    TaskManager::instance()->addTask(&request, this);
}

void LogoutTaskWidget::recvSigFinish(const int& state)
{
    if (state == Velkaro::BaseTask::FINISHED_SUCCESS)
        emit sendSigLogOut();
}

void LogoutTaskWidget::recvSigError(const int&) {}
