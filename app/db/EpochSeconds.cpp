#include "EpochSeconds.h"

#include <limits>

quint32 EpochSeconds::of(const QDateTime& time)
{
    constexpr qint64 kLast = std::numeric_limits<quint32>::max();
    // An invalid date-time has no seconds; like time_t's error value it reads
    // as the largest unsigned value.
    if (!time.isValid())
        return quint32(kLast);
    // Beyond the stored range a time stops at its ends rather than wrapping
    // round: a far expiry stays far, a time before 1970 stays the oldest.
    const qint64 seconds = time.toSecsSinceEpoch();
    if (seconds < 0)
        return 0;
    if (seconds > kLast)
        return quint32(kLast);
    return static_cast<quint32>(seconds);
}

QDateTime EpochSeconds::toUtcDateTime(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

QDateTime EpochSeconds::toDateTime(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
}
