/*
 * Both constructors mark the record valid; the one taking only an ID leaves name, profile, OS type
 * and thumbnail empty and hasPushId false.
 */
#include "PeerDevInfo.h"

PeerDevInfo::PeerDevInfo(const QString& devId, const QString& devName, const QString& profile,
                         const QString& osType, bool hasPushId, const QByteArray& thumb)
    : m_devId(devId), m_devName(devName), m_profile(profile), m_osType(osType),
      m_hasPushId(hasPushId), m_thumb(thumb), m_valid(true)
{
}

PeerDevInfo::PeerDevInfo(const QString& devId) : m_devId(devId), m_valid(true) {}
