/*
 * Sends one log-in request through TaskManager with this runner as its receiver, and turns the
 * task's final state into one of the manager's slots: FINISHED_SUCCESS calls recvSigLogIn, and
 * every other state calls recvSigLogOut.
 */
#include "LoginTaskWidget.h"

#include "LogInOutManager.h"
#include "ParamLogIn.h"
#include "TaskManager.h"

#include <velkaro/runtime/BaseTask.h>

LoginTaskWidget::LoginTaskWidget(LogInOutManager* manager) : QObject(manager)
{
    connect(this, &LoginTaskWidget::sendSigLogIn, manager, &LogInOutManager::recvSigLogIn);
    connect(this, &LoginTaskWidget::sendSigLogOut, manager, &LogInOutManager::recvSigLogOut);
}

void LoginTaskWidget::logIn(const QString& userId, const QString& password)
{
    const ParamLogIn request(userId, password);
    TaskManager::instance()->addTask(&request, this);
}

void LoginTaskWidget::recvSigFinish(const int& state)
{
    // A failed log-in is reported as a log-out, so the manager always hears one answer per
    // request.
    if (state == Velkaro::BaseTask::FINISHED_SUCCESS)
        emit sendSigLogIn();
    else
        emit sendSigLogOut();
}

void LoginTaskWidget::recvSigError(const int&) {}
