#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// A key that another device pushed to this one, as the service describes it.
class RecptKeyInfo
{
public:
    RecptKeyInfo() = default;
    RecptKeyInfo(const QString& key, const QString& profileName, const QString& peerDevId,
                 const QDateTime& sentTime, const QDateTime& expireTime, int fileCount,
                 qint64 fileSize, const QString& comment, const QByteArray& thumbnail);

    QString key() const { return m_key; }
    QString profileName() const { return m_profileName; }
    QString peerDevId() const { return m_peerDevId; }
    QDateTime sentTime() const { return m_sentTime; }
    QDateTime expireTime() const { return m_expireTime; }
    int fileCount() const { return m_fileCount; }
    qint64 fileSize() const { return m_fileSize; }
    QString comment() const { return m_comment; }
    QByteArray thumbnail() const { return m_thumbnail; }

    // Seconds from now until the key expires; negative once it has.
    qint64 remainSecs() const;

private:
    QString m_key;
    QString m_peerDevId;
    QString m_comment;
    QString m_profileName;
    int m_fileCount = 0;
    qint64 m_fileSize = 0;
    QByteArray m_thumbnail;
    QDateTime m_sentTime;
    QDateTime m_expireTime;
};

Q_DECLARE_METATYPE(RecptKeyInfo)
