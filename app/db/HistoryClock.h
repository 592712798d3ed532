#pragma once

#include <QDateTime>

#include <functional>

// The current date and time as the history sees it. Expiry windows, creation
// times and default record times read it here, so tests can put the clock
// where they need it instead of waiting.
class HistoryClock
{
public:
    using Source = std::function<QDateTime()>;

    static QDateTime now();
    // An empty source restores the system clock.
    static void setSource(Source source);
};
