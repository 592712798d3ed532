/*
 * Counts pending work: add raises the count, finished lowers it and wakes waiters at zero. wait
 * returns when nothing is pending, when canceled() is true, or when the stall time has passed
 * since m_lastMoved.
 */
#include "velkaro/transport/WaitGroup.h"

namespace Velkaro {

WaitGroup::WaitGroup(Clock::duration stall)
    : m_lastMoved(Clock::now().time_since_epoch().count()), m_stall(stall)
{
}

void WaitGroup::add()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_pending;
}

std::size_t WaitGroup::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

void WaitGroup::finished()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending > 0 && --m_pending == 0)
        m_cond.notify_all();
}

void WaitGroup::wake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cond.notify_all();
}

void WaitGroup::wait(const std::function<bool()>& canceled)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_pending > 0 && !canceled()) {
        // The deadline is recomputed on every pass from m_lastMoved. For example, a 30 s stall
        // with the last move at 100 s returns at 130 s if work is still pending.
        const Clock::time_point deadline =
            Clock::time_point(Clock::duration(m_lastMoved.load(std::memory_order_relaxed))) +
            m_stall;
        if (Clock::now() >= deadline)
            return;
        m_cond.wait_until(lock, deadline);
    }
}

} // namespace Velkaro
