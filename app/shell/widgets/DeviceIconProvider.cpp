/*
 * A lazily made singleton maps devices to pictures: the id overloads fetch the row from
 * PeerDevDao, and icon() returns the row's stored picture when it has one, else the picture
 * kPictures lists for its system type in the list or menu size. A type missing from the table,
 * including a differently cased one, gets kUnknownPicture. deleteInstance() destroys the object,
 * and the next instance() call makes a new one.
 */
#include "DeviceIconProvider.h"

#include "ImageLoader.h"
#include "PeerDevDao.h"

std::unique_ptr<DeviceIconProvider> DeviceIconProvider::s_instance;

namespace {

struct TypePictures
{
    const char* osType;
    const char* list;
    const char* context;
};

// Both Windows phone types share one picture pair; matching is exact, so "windows" never takes a
// phone picture.
const TypePictures kPictures[] = {
    {"android", ":/resource/device/android.png", ":/resource/contextdevice/android.png"},
    {"ios", ":/resource/device/iphone.png", ":/resource/contextdevice/iphone.png"},
    {"windows phone", ":/resource/device/windows_phone.png",
     ":/resource/contextdevice/windows_phone.png"},
    {"windows8", ":/resource/device/windows_phone.png",
     ":/resource/contextdevice/windows_phone.png"},
    {"windows", ":/resource/device/windows_desktop.png",
     ":/resource/contextdevice/windows_desktop.png"},
    {"osx", ":/resource/device/mac.png", ":/resource/contextdevice/mac.png"},
    {"linux", ":/resource/device/linux.png", ":/resource/contextdevice/linux.png"},
    {"web", ":/resource/device/web.png", ":/resource/contextdevice/web.png"},
};

// There is no 16-pixel picture of an unknown device: the menu gets this one too.
const char* const kUnknownPicture = ":/resource/device/icon_p_donotknow_devicies.png";

const TypePictures* picturesFor(const QString& osType)
{
    // A linear scan of eight entries; an empty type matches none.
    for (const TypePictures& entry : kPictures) {
        if (osType == QLatin1String(entry.osType))
            return &entry;
    }
    return nullptr;
}

} // namespace

DeviceIconProvider* DeviceIconProvider::instance()
{
    if (!s_instance)
        s_instance.reset(new DeviceIconProvider());
    return s_instance.get();
}

void DeviceIconProvider::deleteInstance()
{
    s_instance.reset();
}

DeviceIconProvider::~DeviceIconProvider() = default;

QString DeviceIconProvider::listPicturePath(const QString& osType)
{
    const TypePictures* entry = picturesFor(osType);
    return QLatin1String(entry ? entry->list : kUnknownPicture);
}

QString DeviceIconProvider::contextPicturePath(const QString& osType)
{
    const TypePictures* entry = picturesFor(osType);
    return QLatin1String(entry ? entry->context : kUnknownPicture);
}

QPixmap DeviceIconProvider::icon(const PeerDevInfo& record, bool context) const
{
    // A stored picture wins even when it cannot be decoded.
    if (record.isValid() && !record.thumb().isEmpty())
        return ImageLoader::fromData(record.thumb(), "jpg").pixmap();
    // Loading by path goes through the pixmap cache: every device of a type
    // shares one picture.
    const QString type = record.osType();
    // Without a stored picture the type picks the path: a context request gets the 16-pixel menu
    // picture, otherwise the 50-pixel list one.
    return QPixmap(context ? contextPicturePath(type) : listPicturePath(type));
}

QPixmap DeviceIconProvider::deviceIcon(const QString& deviceId) const
{
    return icon(PeerDevDao::instance()->device(deviceId), false);
}

QPixmap DeviceIconProvider::deviceIcon(const PeerDevInfo& record) const
{
    return icon(record, false);
}

QPixmap DeviceIconProvider::contextDeviceIcon(const QString& deviceId) const
{
    return icon(PeerDevDao::instance()->device(deviceId), true);
}

QPixmap DeviceIconProvider::icon24Hours() const
{
    // A fixed picture, independent of any device.
    return QPixmap(QStringLiteral(":/resource/device/24hrs.png"));
}
