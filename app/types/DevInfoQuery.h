/*
 * Record for a device fetched by its id: the base device fields plus a push-id flag and the
 * device's picture bytes. A default-built record, which is what a missed lookup returns, has the
 * flag false and an empty picture.
 */
#pragma once

#include "DevInfoBase.h"

#include <QByteArray>
#include <QMetaType>

// A device looked up by its id, with its picture.
class DevInfoQuery : public DevInfoBase
{
public:
    DevInfoQuery() = default;
    DevInfoQuery(const QString& devId, const QString& devName, const QString& profileName,
                 const QString& osType, bool hasPushId, const QByteArray& picture);

    std::unique_ptr<DevInfoBase> clone() const override;

    bool hasPushId() const { return m_hasPushId; }
    QByteArray picture() const { return m_picture; }

private:
    bool m_hasPushId = false;
    QByteArray m_picture;
};

Q_DECLARE_METATYPE(DevInfoQuery)
