#pragma once

#include <QPixmap>
#include <QString>

#include <memory>

class PeerDevInfo;

// The picture of a known device: the picture stored with it in the device
// table, else one chosen by its system type, in the list's size (50 px) or
// the shell menu's (16 px).
class DeviceIconProvider
{
public:
    static DeviceIconProvider* instance();
    static void deleteInstance();
    virtual ~DeviceIconProvider();

    QPixmap deviceIcon(const QString& deviceId) const;
    // The list-size picture of a row read already (invalid: none stored).
    QPixmap deviceIcon(const PeerDevInfo& record) const;
    QPixmap contextDeviceIcon(const QString& deviceId) const;
    QPixmap icon24Hours() const;

    // The pictures by system type ("android", "ios", ...; compared exactly).
    static QString listPicturePath(const QString& osType);
    static QString contextPicturePath(const QString& osType);

private:
    DeviceIconProvider() = default;

    QPixmap icon(const PeerDevInfo& record, bool context) const;

    static std::unique_ptr<DeviceIconProvider> s_instance;
};
