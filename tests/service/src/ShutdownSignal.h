#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ParceloraService {

// Lets handlers that hold a request open (scripted delays, later long polls)
// give up at once when the program is asked to end, so the server can stop
// without waiting for them.
class ShutdownSignal
{
public:
    // Waits for the given time; false when shutdown came first.
    bool sleepFor(std::chrono::milliseconds duration);
    void trigger();
    bool triggered() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_triggered = false;
};

} // namespace ParceloraService
