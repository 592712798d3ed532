/*
 * Builds a received-key record from the service's fields and works out how long the key has left
 * before it expires.
 */
#include "RecptKeyInfo.h"

RecptKeyInfo::RecptKeyInfo(const QString& key, const QString& profileName, const QString& peerDevId,
                           const QDateTime& sentTime, const QDateTime& expireTime, int fileCount,
                           qint64 fileSize, const QString& comment, const QByteArray& thumbnail)
    : m_key(key), m_peerDevId(peerDevId), m_comment(comment), m_profileName(profileName),
      m_fileCount(fileCount), m_fileSize(fileSize), m_thumbnail(thumbnail), m_sentTime(sentTime),
      m_expireTime(expireTime)
{
}

qint64 RecptKeyInfo::remainSecs() const
{
    // secsTo counts from now to the expiry: an expiry 90 seconds ahead gives 90, and a past one
    // gives a negative count. An invalid expiry, as in a default record, gives 0.
    return QDateTime::currentDateTime().secsTo(m_expireTime);
}
