#pragma once

#include <QDateTime>

// The history stores times as the unsigned 32-bit seconds since
// 1970-01-01 00:00 UTC of a date-time; times outside that range are held at
// its nearer end.
class EpochSeconds
{
public:
    static quint32 of(const QDateTime& time);
    static QDateTime toDateTime(quint32 seconds);
    // The same in UTC, which needs no look-up of the local zone: for values
    // read by the thousand.
    static QDateTime toUtcDateTime(quint32 seconds);
};
