/*
 * Holds a key, an optional URL and an expiry time; remainSecs gives the seconds from the history
 * clock's now to expiry, negative once past.
 */
#include "Send24Info.h"

#include "HistoryClock.h"

// A default record expires when it is made, so remainSecs starts near 0.
Send24Info::Send24Info() : m_expireTime(HistoryClock::now()) {}

Send24Info::Send24Info(const QString& key, const QString& url, const QDateTime& expireTime,
                       bool refreshed)
    : m_key(key), m_url(url), m_expireTime(expireTime), m_refreshed(refreshed)
{
}

Send24Info::Send24Info(const QString& key, const QDateTime& expireTime, bool refreshed)
    : m_key(key), m_expireTime(expireTime), m_refreshed(refreshed)
{
}

int Send24Info::remainSecs() const
{
    return static_cast<int>(HistoryClock::now().secsTo(m_expireTime));
}
