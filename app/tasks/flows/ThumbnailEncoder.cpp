/*
 * Creates one encoder on first use. makeJpegThumbnail scans the files in list order and returns
 * the first that encode turns into JPEG bytes. encode loads each image, scales it to fit the box
 * and saves it into memory.
 */
#include "ThumbnailEncoder.h"

#include "ImageLoader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QStringList>

std::unique_ptr<ThumbnailEncoder> ThumbnailEncoder::s_instance;

ThumbnailEncoder* ThumbnailEncoder::instance()
{
    if (!s_instance)
        s_instance.reset(new ThumbnailEncoder);
    return s_instance.get();
}

void ThumbnailEncoder::deleteInstance()
{
    s_instance.reset();
}

QByteArray ThumbnailEncoder::encode(const QString& path, const QString& format, int width,
                                    int height, Qt::TransformationMode mode)
{
    const ImageLoader loader(path);
    if (loader.isNull())
        return QByteArray();
    const QImage scaled = loader.scaledImage(width, height, Qt::KeepAspectRatio, mode);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format name is upper-cased for QImage::save, so "jpg" is asked for as "JPG"; a failed
    // save gives empty bytes, not a partial buffer.
    if (!scaled.save(&buffer, format.toUpper().toLatin1().constData()))
        return QByteArray();
    return bytes;
}

QByteArray ThumbnailEncoder::makeJpegThumbnail(const TransFileStateList& files, int width,
                                               int height) const
{
    static const QStringList imageSuffixes{"bmp", "gif", "jpg", "jpeg", "png",
                                           "pbm", "pgm", "ppm", "xbm",  "xpm"};
    for (int i = 0; i < files.count(); ++i) {
        const QString path = files.at(i).filePath();
        // completeSuffix takes everything after the first dot, so "a.b.png" gives "b.png" and is
        // skipped, while "IMG.JPG" passes because the match ignores case.
        if (!imageSuffixes.contains(QFileInfo(path).completeSuffix(), Qt::CaseInsensitive))
            continue;
        const QByteArray bytes = encode(path, QStringLiteral("jpg"), width, height);
        // An image that cannot be read or saved does not end the search; the next image in the
        // list is tried.
        if (!bytes.isEmpty())
            return bytes;
    }
    return QByteArray();
}
