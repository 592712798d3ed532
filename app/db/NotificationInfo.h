#pragma once

#include "RecptKeyInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One pushed-key notification: the key as the service described it and when
// it arrived here.
class NotificationInfo
{
public:
    // The invalid record of a lookup that found nothing.
    NotificationInfo() = default;
    // A stored row.
    NotificationInfo(int id, const RecptKeyInfo& keyInfo, const QDateTime& time);
    // A notification not yet stored.
    NotificationInfo(const RecptKeyInfo& keyInfo, const QDateTime& time);

    int id() const { return m_id; }
    RecptKeyInfo keyInfo() const { return m_keyInfo; }
    QString key() const { return m_keyInfo.key(); }
    QString profile() const { return m_keyInfo.profileName(); }
    QString peerDev() const { return m_keyInfo.peerDevId(); }
    QDateTime sentTime() const { return m_keyInfo.sentTime(); }
    QDateTime expiresTime() const { return m_keyInfo.expireTime(); }
    int fileCount() const { return m_keyInfo.fileCount(); }
    qint64 fileSize() const { return m_keyInfo.fileSize(); }
    QString comment() const { return m_keyInfo.comment(); }
    QByteArray thumb() const { return m_keyInfo.thumbnail(); }
    QDateTime time() const { return m_time; }
    bool isValid() const { return m_valid; }

private:
    int m_id = -1;
    RecptKeyInfo m_keyInfo;
    QDateTime m_time;
    bool m_valid = false;
};
