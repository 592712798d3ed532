/*
 * Builds account-device records from the base fields, and clones them as their own class when held
 * through the base.
 */
#include "DevInfoMy.h"

DevInfoMy::DevInfoMy(const QString& devId, const QString& devName, const QString& profileName,
                     const QString& osType)
    : DevInfoBase(devId, devName, profileName, osType)
{
}

std::unique_ptr<DevInfoBase> DevInfoMy::clone() const
{
    return std::make_unique<DevInfoMy>(*this);
}
