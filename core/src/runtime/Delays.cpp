/*
 * Shortens production delays by a process-wide divisor, read once from the environment on first
 * use and replaceable with setDivisor; results never fall below one unit.
 */
#include "velkaro/runtime/Delays.h"

#include <atomic>
#include <cstdlib>

namespace Velkaro {

namespace {
int divisorFromEnvironment()
{
    const char* text = std::getenv("PARCELORA_TIME_DIVISOR");
    if (!text || !*text)
        return 1;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Only a whole decimal from 1 to 1000000 with nothing after it is taken, and anything else
    // means no scaling.
    return (end && *end == '\0' && value >= 1 && value <= 1000000) ? static_cast<int>(value) : 1;
}

std::atomic<int>& divisorStore()
{
    static std::atomic<int> value{divisorFromEnvironment()};
    return value;
}
} // namespace

Delays::ms Delays::scaled(ms production)
{
    ms value = production / divisorStore().load();
    return value < ms(1) ? ms(1) : value;
}

long Delays::scaledSeconds(ms production)
{
    const long seconds = static_cast<long>(scaled(production).count() / 1000);
    // Example: 30000 ms with divisor 1000 scales to 30 ms, which is 0 whole seconds and so becomes
    // 1.
    return seconds < 1 ? 1 : seconds;
}

void Delays::setDivisor(int divisor)
{
    divisorStore().store(divisor < 1 ? 1 : divisor);
}

int Delays::divisor()
{
    return divisorStore().load();
}

} // namespace Velkaro
