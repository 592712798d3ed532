/*
 * Stores the four common device strings exactly as given, without any checks.
 */
#include "DevInfoBase.h"

DevInfoBase::DevInfoBase(const QString& devId, const QString& devName, const QString& profileName,
                         const QString& osType)
    : m_devId(devId), m_devName(devName), m_profileName(profileName), m_osType(osType)
{
}
