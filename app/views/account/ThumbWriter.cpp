/*
 * Stores and loads profile pictures as PNG files in the cache path's "thumb" folder, through one
 * instance made on first use. Every path goes through filePath, which gives an empty path for any
 * id that is not a single plain file name.
 */
#include "ThumbWriter.h"

#include "CachePath.h"
#include "ImageLoader.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>

namespace {
std::unique_ptr<ThumbWriter> s_instance;

// Ids come from the service as well (device ids): one plain name only.
bool isPlainName(const QString& id)
{
    // Rejects empty, "." and "..", any slash or backslash, and an embedded NUL, so "../x" or "a/b"
    // give an empty path.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.contains(QChar(0));
}
} // namespace

ThumbWriter* ThumbWriter::instance()
{
    if (!s_instance)
        s_instance.reset(new ThumbWriter);
    return s_instance.get();
}

void ThumbWriter::deleteInstance()
{
    s_instance.reset();
}

QString ThumbWriter::folder() const
{
    return CachePath::instance()->getPath() + QStringLiteral("/thumb");
}

QString ThumbWriter::filePath(const QString& id) const
{
    return isPlainName(id) ? folder() + QLatin1Char('/') + id : QString();
}

void ThumbWriter::write(const QString& id, const QPixmap& picture)
{
    const QString path = filePath(id);
    if (path.isEmpty() || picture.isNull())
        return;
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return;
    // Limits the folder to its owner before any file is written into it.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Without commit the temporary file is dropped when the QSaveFile is destroyed, so a failed
    // PNG encode keeps the earlier picture.
    if (picture.save(&file, "PNG"))
        file.commit();
}

QPixmap ThumbWriter::read(const QString& id) const
{
    const QString path = filePath(id);
    if (path.isEmpty() || !QFile::exists(path))
        return QPixmap();
    return ImageLoader(path).pixmap();
}
