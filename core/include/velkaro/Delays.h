#pragma once

#include <chrono>

namespace Velkaro {

// Every fixed pause and time limit of the core library, with its production
// value. Tests shorten all of them at once: in-process with
// Delays::setDivisor, in child processes with the environment variable
// PARCELORA_TIME_DIVISOR (a whole number, read at the first use). A divisor of
// 1 is production behaviour. Time limits that the service or a peer imposes
// (answers, protocol fields) are not delays and are never divided.
class Delays
{
public:
    using ms = std::chrono::milliseconds;

    // The unit of the retry pauses between REST tries (sleepSeconds).
    static constexpr ms RetrySecond{1000};
    // How long the event thread waits for an event before it looks at the
    // running flag again.
    static constexpr ms EventRound{5000};

    // The production value divided by the current divisor (at least 1 ms).
    static ms scaled(ms production);

    static void setDivisor(int divisor);
    static int divisor();
};

} // namespace Velkaro
