/*
 * A one-way stop flag that sleeping handlers can wait on, so that they wake at once when it is
 * triggered.
 */
#include "ShutdownSignal.h"

namespace ParceloraService {

bool ShutdownSignal::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns the predicate's value, true when triggered, so the
    // negation reports a full sleep. If the flag was triggered before the call, this returns false
    // without waiting.
    return !m_cond.wait_for(lock, duration, [this] { return m_triggered; });
}

void ShutdownSignal::trigger()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_triggered = true;
    // Notifying every waiter ends every sleeping request at once.
    m_cond.notify_all();
}

bool ShutdownSignal::triggered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_triggered;
}

} // namespace ParceloraService
