#include "DevInfoWriter.h"

#include "CachePath.h"
#include "DeviceIconProvider.h"
#include "GlobalConfig.h"
#include "PeerDevDao.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

std::unique_ptr<DevInfoWriter> DevInfoWriter::s_instance;

namespace {

constexpr int IconSize = 16;
constexpr qreal IconCornerRadius = 3.0;

// What the extension takes from a list file (docs/device-info-cache.md): a
// longer file, an id it refuses, or a name too long for it ends the list
// there, and every device after it would be lost.
constexpr int MaxListBytes = 3999;
constexpr int MaxIdUnits = 49;
// The name's limit counts the CR of its line end.
constexpr int MaxNameUnits = 126;

QString cachePath(const QString& fileName)
{
    return DevInfoWriter::folderPath() + QLatin1Char('/') + fileName;
}

// Whether the id names an icon file inside the folder, reads back as the same
// id from a list line, and travels on the program's command line: what the
// extension checks before it offers a device.
bool isUsableId(const QString& id)
{
    if (id.isEmpty() || id.size() > MaxIdUnits)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u == 0x7F || (u >= 0x80 && u <= 0xA0) || u == 0xFFFD)
            return false;
        switch (u) {
        case ',':
        case '"':
        case '\'':
        case '`':
        case '/':
        case '\\':
        case '|':
        case '<':
        case '>':
            return false;
        default:
            break;
        }
    }
    return true;
}

// A name from the service or a peer kept on its one line and within what the
// extension reads.
QString listedName(QString name)
{
    for (QChar& c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    if (name.size() > MaxNameUnits) {
        int cut = MaxNameUnits;
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    return name;
}

} // namespace

DevInfoWriter* DevInfoWriter::instance()
{
    if (!s_instance)
        s_instance.reset(new DevInfoWriter());
    return s_instance.get();
}

void DevInfoWriter::deleteInstance()
{
    s_instance.reset();
}

DevInfoWriter::~DevInfoWriter() = default;

QString DevInfoWriter::folderPath()
{
    return CachePath::instance()->getPath() + QStringLiteral("/devinfo");
}

bool DevInfoWriter::makeFolder()
{
    return QDir().mkpath(folderPath());
}

void DevInfoWriter::init()
{
    makeFolder();
    if (!QFile::exists(cachePath(QStringLiteral("enable.ini"))))
        setEnabled(true);
}

void DevInfoWriter::setEnabled(bool enabled)
{
    makeFolder();
    QFile file(cachePath(QStringLiteral("enable.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(enabled ? "1" : "0", 1);
}

void DevInfoWriter::update(const QStringList& deviceIds)
{
    const QStringList ids = withoutOwnDevice(deviceIds);
    if (!GlobalConfig::instance()->getEnableContext())
        return;
    makeFolder();
    const QString recent = cachePath(QStringLiteral("recent.ini"));
    const QString more = cachePath(QStringLiteral("more.ini"));
    removeFile(recent);
    removeFile(more);
    writeFile(recent, ids, RecentLimit);
    if (ids.size() > RecentLimit)
        writeFile(more, ids.mid(RecentLimit), MoreLimit);
}

QStringList DevInfoWriter::withoutOwnDevice(const QStringList& deviceIds) const
{
    const QString own = GlobalConfig::instance()->getDevId();
    QStringList ids;
    for (const QString& id : deviceIds) {
        if (id != own)
            ids << id;
    }
    return ids;
}

void DevInfoWriter::removeFile(const QString& path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

void DevInfoWriter::writeFile(const QString& path, const QStringList& ids, int limit)
{
    if (writeIcons(ids, limit))
        writeList(path, ids, limit);
}

bool DevInfoWriter::writeIcons(const QStringList& ids, int limit)
{
    const int count = qMin(ids.size(), limit);
    for (int i = 0; i < count; ++i) {
        const QString& id = ids.at(i);
        // The id names the file: one the extension would refuse could also
        // name a file outside the folder.
        if (!isUsableId(id))
            continue;
        const QPixmap source = DeviceIconProvider::instance()->contextDeviceIcon(id);
        if (source.isNull())
            continue;
        const QPixmap icon = makeIcon(source);
        QFile file(cachePath(id + QStringLiteral(".ico")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        icon.save(&file, "ICO");
    }
    return true;
}

bool DevInfoWriter::writeList(const QString& path, const QStringList& ids, int limit)
{
    QByteArray text;
    const int count = qMin(ids.size(), limit);
    for (int i = 0; i < count; ++i) {
        const QString& id = ids.at(i);
        if (!isUsableId(id))
            continue;
        const PeerDevInfo device = PeerDevDao::instance()->device(id);
        if (!device.isValid())
            continue;
        // UTF-8 whatever the locale: the extension reads it so.
        const QByteArray line =
            (id + QLatin1Char(',') + listedName(device.profile()) + QStringLiteral("\r\n"))
                .toUtf8();
        if (text.size() + line.size() > MaxListBytes)
            break;
        text += line;
    }
    if (text.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    return true;
}

QPixmap DevInfoWriter::makeIcon(const QPixmap& source)
{
    QImage image(IconSize, IconSize, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(0.0, 0.0, IconSize, IconSize, IconCornerRadius, IconCornerRadius,
                            Qt::AbsoluteSize);
        painter.setClipPath(clip, Qt::ReplaceClip);
        painter.drawPixmap(
            0, 0, source.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return QPixmap::fromImage(image);
}
