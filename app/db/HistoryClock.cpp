/*
 * Holds one replaceable clock function in a function-local static; now() calls it when it is set
 * and otherwise reads the system clock.
 */
#include "HistoryClock.h"

namespace {
HistoryClock::Source& source()
{
    static HistoryClock::Source s_source;
    return s_source;
}
} // namespace

QDateTime HistoryClock::now()
{
    const Source& current = source();
    return current ? current() : QDateTime::currentDateTime();
}

void HistoryClock::setSource(Source newSource)
{
    source() = std::move(newSource);
}
