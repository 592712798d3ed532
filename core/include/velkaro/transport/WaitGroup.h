#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Velkaro {

// The registrations one passive transport waits for. Each one reports its own
// end, so the wait wakes once per finished registration and never looks at
// the others; a peer that moves no byte for the stall time ends the wait too.
class WaitGroup
{
public:
    using Clock = std::chrono::steady_clock;

    explicit WaitGroup(Clock::duration stall);

    // One more registration to wait for.
    void add();
    std::size_t pending() const;
    // A registration completed or failed.
    void finished();
    // Bytes moved for one of the registrations: the stall time starts again.
    void moved()
    {
        m_lastMoved.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    // Makes the wait look at canceled again.
    void wake();

    // Returns once nothing is pending, canceled says so, or the stall time
    // passed since the last byte moved.
    void wait(const std::function<bool()>& canceled);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::size_t m_pending = 0;
    std::atomic<Clock::rep> m_lastMoved;
    Clock::duration m_stall;
};

} // namespace Velkaro
