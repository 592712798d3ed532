/*
 * Retries the log-in on a timer owned by a single checker, reusing the stored account. Each tick
 * spends one try and stops the timer for good once tries run out, the account is gone, or the user
 * is logged in.
 */
#include "LogInChecker.h"

#include "AppDelays.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"

#include <QTimer>

LogInChecker* LogInChecker::s_instance = nullptr;

LogInChecker* LogInChecker::instance()
{
    if (!s_instance)
        s_instance = new LogInChecker;
    return s_instance;
}

void LogInChecker::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

void LogInChecker::start()
{
    if (!m_timer) {
        // Created once; a later start only restarts the interval.
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &LogInChecker::check);
    }
    m_timer->start(AppDelays::scaledMsecs(AppDelays::LogInRetry));
}

bool LogInChecker::isRunning() const
{
    return m_timer && m_timer->isActive();
}

void LogInChecker::check()
{
    // Post-decrement: from 10, ticks take 10 down to 1 and log in, the eleventh takes 0 and stops.
    // The count is never reset, so after that a new start stops on its first tick.
    const int taken = m_triesLeft--;
    GlobalConfig* config = GlobalConfig::instance();
    LogInOutManager* manager = LogInOutManager::instance();
    if (taken <= 0 || !config->hasUserAccount() || manager->isLogIn()) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    // Logging in again starts only a request; success shows on a later tick through isLogIn.
    manager->logIn(config->getUserId(), config->getUserPassword());
}
