#pragma once

#include <QDateTime>
#include <QString>

// The key and link part of a history entry (its SEND24 row).
class Send24Info
{
public:
    // Empty key and link, expiring now, not refreshed.
    Send24Info();
    Send24Info(const QString& key, const QString& url, const QDateTime& expireTime, bool refreshed);
    Send24Info(const QString& key, const QDateTime& expireTime, bool refreshed);

    QString key() const { return m_key; }
    QString url() const { return m_url; }
    QDateTime expireTime() const { return m_expireTime; }
    bool isRefreshed() const { return m_refreshed; }

    // Seconds from now to the expiry: positive while the key is valid, 0 at
    // the expiry second, negative after it.
    int remainSecs() const;

private:
    QString m_key;
    QString m_url;
    QDateTime m_expireTime;
    bool m_refreshed = false;
};
