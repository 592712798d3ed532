/*
 * Builds looked-up device records that hold the base fields, a push-id flag and picture bytes, and
 * clones them as their own class.
 */
#include "DevInfoQuery.h"

DevInfoQuery::DevInfoQuery(const QString& devId, const QString& devName, const QString& profileName,
                           const QString& osType, bool hasPushId, const QByteArray& picture)
    : DevInfoBase(devId, devName, profileName, osType), m_hasPushId(hasPushId), m_picture(picture)
{
}

std::unique_ptr<DevInfoBase> DevInfoQuery::clone() const
{
    return std::make_unique<DevInfoQuery>(*this);
}
