/*
 * Account-device record with only the base fields, kept as its own class so that clone and
 * QVariant keep its kind.
 */
#pragma once

#include "DevInfoBase.h"

#include <QMetaType>

// A device of the logged-in user's account.
class DevInfoMy : public DevInfoBase
{
public:
    DevInfoMy() = default;
    DevInfoMy(const QString& devId, const QString& devName, const QString& profileName,
              const QString& osType);

    std::unique_ptr<DevInfoBase> clone() const override;
};

Q_DECLARE_METATYPE(DevInfoMy)
