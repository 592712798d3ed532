/*
 * Scales the application's fixed delays for tests. One process-wide atomic divisor is read from
 * the environment on first use and can be replaced by setDivisor. Each production duration is
 * divided by it, with a floor of one millisecond.
 */
#include "AppDelays.h"

#include <atomic>
#include <climits>
#include <cstdlib>

namespace {

int divisorFromEnvironment()
{
    const char* text = std::getenv("PARCELORA_TIME_DIVISOR");
    if (!text || !*text)
        return 1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 1000000: "25" gives 25, while "25x", "0" or
    // "2000000" give 1.
    return (end && *end == '\0' && value >= 1 && value <= 1000000) ? static_cast<int>(value) : 1;
}

std::atomic<int>& divisorStore()
{
    static std::atomic<int> value{divisorFromEnvironment()};
    return value;
}

} // namespace

AppDelays::ms AppDelays::scaled(ms production)
{
    const ms value = production / divisorStore().load();
    // Integer division can reach zero, for example 16 ms with divisor 100, so it is lifted to 1 ms
    // and no wait becomes instant.
    return value < ms(1) ? ms(1) : value;
}

int AppDelays::scaledMsecs(ms production)
{
    const auto count = scaled(production).count();
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

void AppDelays::setDivisor(int divisor)
{
    divisorStore().store(divisor < 1 ? 1 : divisor);
}

int AppDelays::divisor()
{
    return divisorStore().load();
}
