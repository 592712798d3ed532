#include "EpochSeconds.h"

quint32 EpochSeconds::of(const QDateTime& time)
{
    // An invalid date-time has no seconds; like time_t's error value it reads
    // as the largest unsigned value.
    if (!time.isValid())
        return quint32(-1);
    return static_cast<quint32>(time.toSecsSinceEpoch());
}

QDateTime EpochSeconds::toDateTime(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
}
