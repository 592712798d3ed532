/*
 * Nearby-device record: the base device fields plus whether the device has a push id. A
 * default-built record, which is what a failed list lookup returns, has the flag false.
 */
#pragma once

#include "DevInfoBase.h"

#include <QMetaType>

// A device found by the nearby search.
class DevInfoNearby : public DevInfoBase
{
public:
    DevInfoNearby() = default;
    DevInfoNearby(const QString& devId, const QString& devName, const QString& profileName,
                  const QString& osType, bool hasPushId);

    std::unique_ptr<DevInfoBase> clone() const override;

    bool hasPushId() const { return m_hasPushId; }

private:
    bool m_hasPushId = false;
};

Q_DECLARE_METATYPE(DevInfoNearby)
