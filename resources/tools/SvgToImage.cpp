// Renders one of our SVG drawings into the raster file the program ships:
// a PNG of one size, a Windows-style icon file with one entry per size, or a
// looping GIF animation whose frames turn or slide the drawing.
//
//   parcelora_svg2image <input.svg> <output.png|output.ico> <size>[,<size>...]
//   parcelora_svg2image <input.svg> <output.gif> <size> <spin|slide>:<frames>:<delay ms>
//
// A size is a number (a square) or <width>x<height>.

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>
#include <QVector>

#include <array>
#include <cstdio>
#include <vector>

namespace {

// Draws the whole SVG scaled into the given pixel size on a transparent, non-premultiplied ARGB32
// image, the format that iconBitmap and palette read scan lines from as QRgb.
QImage render(QSvgRenderer& renderer, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return image;
}

// Accepts "48" as 48x48 and "64x32" as 64 wide and 32 high; more than one x, a non-number or empty
// part, or any side outside 1 to 1024 is refused and leaves *size untouched.
bool parseSize(const QString& text, QSize* size)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() > 2)
        return false;
    bool okW = false;
    // okH starts true so that a one-part size, whose height copies the width, passes the check.
    bool okH = true;
    const int w = parts[0].toInt(&okW);
    const int h = parts.size() == 2 ? parts[1].toInt(&okH) : w;
    if (!okW || !okH || w < 1 || h < 1 || w > 1024 || h > 1024)
        return false;
    *size = QSize(w, h);
    return true;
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
    // Each mask row is padded to whole 32-bit words: a width of 48 gives ((48 + 31) / 32) * 4 = 8
    // bytes.
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 pixelBytes = static_cast<quint32>(w * h * 4);
    const quint32 maskBytes = static_cast<quint32>(maskStride * h);
    // Header fields in bitmap order; the height is doubled because an icon's bitmap counts the
    // colour rows and the mask rows together, and the data size covers both.
    out << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
        << pixelBytes + maskBytes << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    // Rows go bottom-up, each pixel as blue, green, red, alpha.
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
            // Only fully transparent pixels are set in the mask, the leftmost pixel of each byte
            // in its highest bit.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

// Writes the icon directory (reserved 0, type 1, count), one 16-byte entry per image, then the
// bitmaps in the same order.
QByteArray iconFile(const std::vector<QImage>& images)
{
    std::vector<QByteArray> bitmaps;
    for (const QImage& image : images)
        bitmaps.push_back(iconBitmap(image));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());
    // Bitmaps start after the 6-byte header and all entries: with three images the first lies at 6
    // + 48 = 54, and each next one follows the previous bitmap's bytes.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        // A width of 256 is stored as 0; the width also stands for the height, as main admits only
        // squares.
        out << quint8(size >= 256 ? 0 : size) << quint8(size >= 256 ? 0 : size) << quint8(0)
            << quint8(0) << quint16(1) << quint16(32) << quint32(bitmaps[i].size()) << offset;
        offset += static_cast<quint32>(bitmaps[i].size());
    }
    for (const QByteArray& bitmap : bitmaps)
        out.writeRawData(bitmap.constData(), bitmap.size());
    return bytes;
}

// Frames of an animation: the drawing turned about its centre by an equal step
// per frame (spinners), or slid to the right by an equal step and wrapped
// around (running bars). Drawn on white, as the animations are shown on white.
std::vector<QImage> renderFrames(QSvgRenderer& renderer, const QSize& size, bool spin, int frames)
{
    // The drawing is rendered once and reused by every frame.
    const QImage drawing = render(renderer, size);
    std::vector<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage frame(size, QImage::Format_ARGB32);
        frame.fill(Qt::white);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (spin) {
            painter.translate(size.width() / 2.0, size.height() / 2.0);
            // Frame i is turned by 360 * i / frames degrees about the centre, so 8 frames step by
            // 45.
            painter.rotate(360.0 * i / frames);
            painter.translate(-size.width() / 2.0, -size.height() / 2.0);
            painter.drawImage(0, 0, drawing);
        } else {
            // Integer step: width 100 over 4 frames gives offsets 0, 25, 50, 75; the second copy,
            // one width to the left, fills in what slid off the right edge.
            const int offset = size.width() * i / frames;
            painter.drawImage(offset, 0, drawing);
            painter.drawImage(offset - size.width(), 0, drawing);
        }
        painter.end();
        images.push_back(frame);
    }
    return images;
}

// One palette of at most 256 colours for every frame: the colours that occur,
// with low bits dropped until few enough buckets remain, each bucket standing
// for the mean of its colours.
QVector<QRgb> palette(const std::vector<QImage>& frames, std::vector<QByteArray>* indexed)
{
    // Each pass keeps fewer low bits of red, green and blue: drop 3 gives channel 0xf8 and mask
    // 0xf8f8f8. At drop 8 the mask is 0 and one bucket remains, so the loop always ends with at
    // most 256 buckets. Alpha is masked away.
    QRgb mask = 0xffffff;
    QHash<QRgb, int> buckets;
    for (int drop = 0; drop <= 8; ++drop) {
        const int channel = (0xff << drop) & 0xff;
        mask = (channel << 16) | (channel << 8) | channel;
        buckets.clear();
        for (const QImage& frame : frames) {
            for (int y = 0; y < frame.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = 0; x < frame.width(); ++x)
                    buckets.insert(line[x] & mask, 0);
            }
        }
        if (buckets.size() <= 256)
            break;
    }
    std::vector<std::array<qint64, 4>> sums(buckets.size(), {0, 0, 0, 0});
    int next = 0;
    for (auto it = buckets.begin(); it != buckets.end(); ++it)
        it.value() = next++;
    indexed->clear();
    for (const QImage& frame : frames) {
        QByteArray pixels;
        pixels.reserve(frame.width() * frame.height());
        for (int y = 0; y < frame.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                // Every pixel of every frame falls into a bucket of the last pass, and its full
                // colour adds to that bucket's sums.
                const int index = buckets.value(line[x] & mask);
                sums[index][0] += qRed(line[x]);
                sums[index][1] += qGreen(line[x]);
                sums[index][2] += qBlue(line[x]);
                sums[index][3] += 1;
                pixels.append(static_cast<char>(index));
            }
        }
        indexed->push_back(pixels);
    }
    // All 256 entries are filled because the header declares a full table; entries past the bucket
    // count stay black. Each used bucket holds at least one pixel, so n is never zero.
    QVector<QRgb> colours(256, qRgb(0, 0, 0));
    for (size_t i = 0; i < sums.size(); ++i) {
        const qint64 n = sums[i][3];
        colours[static_cast<int>(i)] =
            qRgb(static_cast<int>(sums[i][0] / n), static_cast<int>(sums[i][1] / n),
                 static_cast<int>(sums[i][2] / n));
    }
    return colours;
}

// Variable-length LZW codes, least significant bit first, in sub-blocks of at
// most 255 bytes, as GIF image data is stored.
class LzwWriter
{
public:
    explicit LzwWriter(QByteArray* out) : m_out(out) {}

    // Appends code above the bits still pending, and whole bytes leave from the low end. Fewer
    // than 8 bits stay pending between calls and codes are at most 12 bits, so the 32-bit
    // accumulator cannot overflow.
    void write(int code, int bits)
    {
        m_accumulator |= static_cast<quint32>(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            pushByte(static_cast<char>(m_accumulator & 0xff));
            m_accumulator >>= 8;
            m_count -= 8;
        }
    }

    // Pads the last partial byte with zeros, writes the last sub-block, then the zero-length block
    // that ends the image data.
    void finish()
    {
        if (m_count > 0)
            pushByte(static_cast<char>(m_accumulator & 0xff));
        flushBlock();
        m_out->append('\0');
    }

private:
    void pushByte(char byte)
    {
        m_block.append(byte);
        if (m_block.size() == 255)
            flushBlock();
    }

    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out->append(static_cast<char>(m_block.size()));
        m_out->append(m_block);
        m_block.clear();
    }

    QByteArray* m_out;
    QByteArray m_block;
    quint32 m_accumulator = 0;
    int m_count = 0;
};

// LZW with 8-bit symbols: codes 256 (clear) and 257 (end), 9 to 12 bits wide.
void compress(const QByteArray& pixels, QByteArray* out)
{
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    constexpr int kLimit = 4095;
    // The minimum code size byte for 8-bit symbols.
    out->append(static_cast<char>(8));
    LzwWriter writer(out);
    QHash<quint32, int> table;
    int bits = 9;
    int next = kEnd + 1;
    writer.write(kClear, bits);
    // pixels is never empty here, as every frame is at least 1x1.
    int prefix = static_cast<quint8>(pixels[0]);
    // After a code is written the width grows once the next code to be assigned no longer fits:
    // with next at 512 and 9 bits, later codes take 10.
    auto put = [&](int code) {
        writer.write(code, bits);
        if (next >= (1 << bits) && bits < 12)
            ++bits;
    };
    for (int i = 1; i < pixels.size(); ++i) {
        const int symbol = static_cast<quint8>(pixels[i]);
        // The key joins a code of up to 12 bits with the 8-bit symbol, so distinct pairs never
        // collide.
        const quint32 key = (static_cast<quint32>(prefix) << 8) | static_cast<quint32>(symbol);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        put(prefix);
        prefix = symbol;
        // With the table full a clear code is sent instead of a new entry, and width and table
        // start over.
        if (next >= kLimit) {
            writer.write(kClear, bits);
            table.clear();
            bits = 9;
            next = kEnd + 1;
        } else {
            table.insert(key, next++);
        }
    }
    put(prefix);
    writer.write(kEnd, bits);
    writer.finish();
}

// GIF numbers are 16-bit little-endian.
void putWord(QByteArray* out, int value)
{
    out->append(static_cast<char>(value & 0xff));
    out->append(static_cast<char>((value >> 8) & 0xff));
}

QByteArray gifFile(const std::vector<QImage>& frames, int delayMs)
{
    std::vector<QByteArray> indexed;
    const QVector<QRgb> colours = palette(frames, &indexed);
    // Every frame has the size of the first, as renderFrames makes them all from one size.
    const int w = frames.front().width();
    const int h = frames.front().height();

    QByteArray out("GIF89a");
    putWord(&out, w);
    putWord(&out, h);
    out.append(static_cast<char>(0xf7)); // a global table of 256 colours
    out.append('\0');
    out.append('\0');
    for (QRgb colour : colours) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    // Loop for ever.
    out.append("\x21\xff\x0b"
               "NETSCAPE2.0"
               "\x03\x01\x00\x00\x00",
               19);
    for (const QByteArray& pixels : indexed) {
        out.append("\x21\xf9\x04\x04", 4); // each frame replaces the previous one
        // The delay is in hundredths of a second, rounded to nearest: 85 ms gives 9.
        putWord(&out, (delayMs + 5) / 10);
        out.append('\0');
        out.append('\0');
        // Image descriptor: the frame covers the whole screen from 0,0, and its flags byte is 0,
        // so it has no local colour table and is not interlaced.
        out.append(',');
        putWord(&out, 0);
        putWord(&out, 0);
        putWord(&out, w);
        putWord(&out, h);
        out.append('\0');
        compress(pixels, &out);
    }
    out.append(';');
    return out;
}

} // namespace

// Exits with 2 for bad arguments, with 1 when the SVG cannot be read or the output cannot be
// encoded, opened or committed, and with 0 on success.
int main(int argc, char** argv)
{
    // Texts in the drawings need fonts, which a GUI application brings; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr,
                     "usage: %s <input.svg> <output.png|output.ico|output.gif> "
                     "<size>[,<size>...] [<spin|slide>:<frames>:<delay ms>]\n",
                     argv[0]);
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    std::vector<QSize> sizes;
    for (const QString& sizeText : args[3].split(QLatin1Char(','))) {
        QSize size;
        if (!parseSize(sizeText, &size)) {
            std::fprintf(stderr, "bad size %s\n", qPrintable(sizeText));
            return 2;
        }
        sizes.push_back(size);
    }

    const QString output = args[2];
    QByteArray bytes;
    // An animation takes only the first size; any further sizes are checked but unused.
    if (output.endsWith(QLatin1String(".gif"))) {
        const QStringList animation =
            args.size() == 5 ? args[4].split(QLatin1Char(':')) : QStringList();
        bool okFrames = false;
        bool okDelay = false;
        const int frames = animation.size() == 3 ? animation[1].toInt(&okFrames) : 0;
        const int delay = animation.size() == 3 ? animation[2].toInt(&okDelay) : 0;
        // Frames must be 1 to 100 and the delay at least 10 ms, with spin or slide as the kind; a
        // missing fifth argument fails here too, since both flags stay false.
        if (!okFrames || !okDelay || frames < 1 || frames > 100 || delay < 10 ||
            (animation[0] != QLatin1String("spin") && animation[0] != QLatin1String("slide"))) {
            std::fprintf(stderr, "bad animation %s\n", args.size() == 5 ? qPrintable(args[4]) : "");
            return 2;
        }
        bytes = gifFile(
            renderFrames(renderer, sizes.front(), animation[0] == QLatin1String("spin"), frames),
            delay);
    } else if (output.endsWith(QLatin1String(".ico"))) {
        std::vector<QImage> images;
        for (const QSize& size : sizes) {
            if (size.width() != size.height() || size.width() > 256) {
                std::fprintf(stderr, "icon sizes are squares up to 256\n");
                return 2;
            }
            images.push_back(render(renderer, size));
        }
        bytes = iconFile(images);
    } else {
        // Any output name other than .gif or .ico gets a PNG of the first size.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!render(renderer, sizes.front()).save(&buffer, "PNG"))
            return 1;
    }

    // QSaveFile writes to a temporary file and replaces the output only on commit, so a failed run
    // leaves an existing file as it was.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(bytes);
    if (!file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
