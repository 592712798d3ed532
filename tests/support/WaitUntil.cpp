/*
 * Polls the condition every TestDelays::PollInterval until it holds or the deadline passes.
 */
#include "WaitUntil.h"

#include <thread>

namespace ParceloraTest {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        // Checked after the condition, so a zero time-out still tests it once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(TestDelays::PollInterval);
    }
}

} // namespace ParceloraTest
