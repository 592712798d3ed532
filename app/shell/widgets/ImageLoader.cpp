#include "ImageLoader.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace {

// Whether the device holds a sequential (baseline or extended) JPEG, judged by
// its first frame header. Only those can be decoded at a reduced size in
// little memory: a progressive one keeps every coefficient of the full size.
bool isSequentialJpeg(QIODevice* device)
{
    if (!device)
        return false;
    const QByteArray head = device->peek(256 * 1024);
    const auto byte = [&head](int i) { return static_cast<uchar>(head.at(i)); };
    if (head.size() < 4 || byte(0) != 0xff || byte(1) != 0xd8)
        return false;
    int i = 2;
    while (i + 4 <= head.size()) {
        if (byte(i) != 0xff)
            return false;
        const uchar marker = byte(i + 1);
        if (marker == 0xff) {
            ++i;
            continue;
        }
        if (marker == 0xc0 || marker == 0xc1)
            return true;
        if (marker >= 0xc2 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return false;
        i += 2 + ((byte(i + 2) << 8) | byte(i + 3));
    }
    return false;
}

} // namespace

ImageLoader::ImageLoader(const QString& path)
{
    QImageReader reader(path);
    m_image = read(reader);
}

ImageLoader ImageLoader::fromData(const QByteArray& bytes, const char* format)
{
    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    ImageLoader loader;
    loader.m_image = read(reader);
    return loader;
}

QImage ImageLoader::read(QImageReader& reader)
{
    if (!reader.canRead())
        return QImage();
    // Before anything reads the header, while the device is at its start.
    const bool sequentialJpeg = reader.format() == "jpeg" && isSequentialJpeg(reader.device());
    reader.setAutoTransform(true);
    // The size a file states is all there is to go by before decoding; a file
    // that states none is not decoded.
    const QSize stated = reader.size();
    if (!stated.isValid() || stated.isEmpty())
        return QImage();
    const qint64 pixels = qint64(stated.width()) * stated.height();
    if (pixels > kMaxPixels) {
        if (!sequentialJpeg)
            return QImage();
        const double factor = std::sqrt(double(kMaxPixels) / double(pixels));
        reader.setScaledSize(
            QSize(qMax(1, int(stated.width() * factor)), qMax(1, int(stated.height() * factor))));
    }
    return reader.read();
}

QPixmap ImageLoader::pixmap() const
{
    return m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image);
}

QImage ImageLoader::scaledImage(int width, int height, Qt::AspectRatioMode aspectMode,
                                Qt::TransformationMode transformMode) const
{
    return m_image.isNull() ? QImage() : m_image.scaled(width, height, aspectMode, transformMode);
}

QPixmap ImageLoader::scaledPixmap(int width, int height, Qt::AspectRatioMode aspectMode,
                                  Qt::TransformationMode transformMode) const
{
    return m_image.isNull()
               ? QPixmap()
               : QPixmap::fromImage(m_image).scaled(width, height, aspectMode, transformMode);
}
