#pragma once

#include <QByteArray>
#include <QString>

// A known device as the device table holds it.
class PeerDevInfo
{
public:
    // The invalid record of a lookup that found nothing.
    PeerDevInfo() = default;
    PeerDevInfo(const QString& devId, const QString& devName, const QString& profile,
                const QString& osType, bool hasPushId, const QByteArray& thumb);
    explicit PeerDevInfo(const QString& devId);

    QString devId() const { return m_devId; }
    QString devName() const { return m_devName; }
    QString profile() const { return m_profile; }
    QString osType() const { return m_osType; }
    bool hasPushId() const { return m_hasPushId; }
    QByteArray thumb() const { return m_thumb; }
    bool isValid() const { return m_valid; }

private:
    QString m_devId;
    QString m_devName;
    QString m_profile;
    QString m_osType;
    bool m_hasPushId = false;
    QByteArray m_thumb;
    bool m_valid = false;
};
