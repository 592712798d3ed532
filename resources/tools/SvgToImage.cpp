// Renders one of our SVG drawings into the raster file the program ships:
// a PNG of one size, or a Windows-style icon file with one entry per size.
//
//   parcelora_svg2image <input.svg> <output.png|output.ico> <size>[,<size>...]

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>
#include <vector>

namespace {

QImage render(QSvgRenderer& renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

// One icon entry: a 32-bit bottom-up device-independent bitmap followed by the
// 1-bit transparency mask that icon readers expect.
QByteArray iconBitmap(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 pixelBytes = static_cast<quint32>(w * h * 4);
    const quint32 maskBytes = static_cast<quint32>(maskStride * h);
    out << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
        << pixelBytes + maskBytes << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                << quint8(qAlpha(line[x]));
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

QByteArray iconFile(const std::vector<QImage>& images)
{
    std::vector<QByteArray> bitmaps;
    for (const QImage& image : images)
        bitmaps.push_back(iconBitmap(image));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        out << quint8(size >= 256 ? 0 : size) << quint8(size >= 256 ? 0 : size) << quint8(0)
            << quint8(0) << quint16(1) << quint16(32) << quint32(bitmaps[i].size()) << offset;
        offset += static_cast<quint32>(bitmaps[i].size());
    }
    for (const QByteArray& bitmap : bitmaps)
        out.writeRawData(bitmap.constData(), bitmap.size());
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: %s <input.svg> <output.png|output.ico> <size>[,<size>...]\n",
                     argv[0]);
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    std::vector<QImage> images;
    for (const QString& sizeText : args[3].split(QLatin1Char(','))) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size < 1 || size > 256) {
            std::fprintf(stderr, "bad size %s\n", qPrintable(sizeText));
            return 2;
        }
        images.push_back(render(renderer, size));
    }

    const QString output = args[2];
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    if (output.endsWith(QLatin1String(".ico"))) {
        file.write(iconFile(images));
    } else if (!images.front().save(&file, "PNG")) {
        return 1;
    }
    if (!file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
