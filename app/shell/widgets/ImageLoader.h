#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

class QImageReader;

// Reads a user's image file, turned upright by the orientation stored in it.
// Decoding is capped: a picture that states more than kMaxPixels is decoded at
// a reduced size when it is a sequential JPEG (which can be decoded that way in
// little memory), otherwise not at all, so a file that claims an enormous size
// cannot take gigabytes of memory.
class ImageLoader
{
public:
    static constexpr qint64 kMaxPixels = 32LL * 1024 * 1024;

    explicit ImageLoader(const QString& path);
    // The same for picture bytes, with a format hint such as "jpg".
    static ImageLoader fromData(const QByteArray& bytes, const char* format);

    bool isNull() const { return m_image.isNull(); }
    QImage image() const { return m_image; }
    QPixmap pixmap() const;
    QImage scaledImage(int width, int height, Qt::AspectRatioMode aspectMode,
                       Qt::TransformationMode transformMode) const;
    QPixmap scaledPixmap(int width, int height, Qt::AspectRatioMode aspectMode,
                         Qt::TransformationMode transformMode) const;

private:
    ImageLoader() = default;
    static QImage read(QImageReader& reader);

    QImage m_image;
};
