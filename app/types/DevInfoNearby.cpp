/*
 * Builds nearby-device records from the base fields plus a push-id flag, and clones them as their
 * own class.
 */
#include "DevInfoNearby.h"

DevInfoNearby::DevInfoNearby(const QString& devId, const QString& devName,
                             const QString& profileName, const QString& osType, bool hasPushId)
    : DevInfoBase(devId, devName, profileName, osType), m_hasPushId(hasPushId)
{
}

std::unique_ptr<DevInfoBase> DevInfoNearby::clone() const
{
    return std::make_unique<DevInfoNearby>(*this);
}
