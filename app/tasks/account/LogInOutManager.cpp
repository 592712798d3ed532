/*
 * Tracks whether the user is logged in, using one log-in task and one log-out task that it owns.
 * The tasks' results come back through recvSigLogIn and recvSigLogOut, which set the flag and emit
 * sendLogState.
 */
#include "LogInOutManager.h"

#include "LoginTaskWidget.h"
#include "LogoutTaskWidget.h"

LogInOutManager* LogInOutManager::s_instance = nullptr;

LogInOutManager* LogInOutManager::instance()
{
    if (!s_instance)
        s_instance = new LogInOutManager;
    return s_instance;
}

void LogInOutManager::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

LogInOutManager::LogInOutManager()
    : m_loginTask(new LoginTaskWidget(this)), m_logoutTask(new LogoutTaskWidget(this))
{
}

void LogInOutManager::logIn(const QString& userId, const QString& password)
{
    // A log-in while logged in is dropped, and the stored credentials stay as they were.
    if (m_loggedIn)
        return;
    // Kept until a log-out clears them.
    m_userId = userId;
    m_password = password;
    m_loginTask->logIn(userId, password);
}

void LogInOutManager::logOut()
{
    // A log-out while logged out starts no task and emits nothing.
    if (m_loggedIn)
        m_logoutTask->logOut();
}

void LogInOutManager::forceLogOut()
{
    // Forced: no log-out task runs; the state is cleared and reported at once.
    recvSigLogOut();
}

void LogInOutManager::recvSigLogIn()
{
    m_loggedIn = true;
    emit sendLogState(true);
}

void LogInOutManager::recvSigLogOut()
{
    m_loggedIn = false;
    // Emitted before the credentials are cleared.
    emit sendLogState(false);
    m_userId.clear();
    m_password.clear();
}
