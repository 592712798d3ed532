/*
 * Tests the shell's image services. These are FileThumbProvider's suffix icons,
 * DeviceIconProvider's device pictures over a per-case history database, ImageLoader's decoding
 * with orientation and size limits, loadThumbnailImage and the pooled ThumbnailLoader. pngStating
 * and jpegStating build small files whose headers claim a chosen size, and peakKilobytes reads the
 * process's peak memory so that a full decode of a huge claim would show up. The last case uses a
 * named pipe to hold a pool job mid-read while its owner is deleted.
 */
#include "DeviceIconProvider.h"
#include "FileThumbProvider.h"
#include "HistoryDatabase.h"
#include "ImageLoader.h"
#include "PeerDevDao.h"
#include "QtWaits.h"
#include "TestEnvironment.h"
#include "ThumbnailLoader.h"
#include "WidgetTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <zlib.h>

using WidgetTest::near;

namespace {

QImage picture(const char* path)
{
    return QImage(QLatin1String(path));
}

QString tempFolder()
{
    return QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("img"));
}

long peakKilobytes()
{
    // ru_maxrss is the peak resident size, in kilobytes on Linux. Because it is a peak it never
    // falls, so the difference between two readings counts only growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A PNG chunk with its length and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    // A chunk is a 4-byte big-endian data length, the 4-byte type, the data, then a CRC-32 over
    // type and data but not the length.
    QByteArray chunk;
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    chunk.append(length, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    char crc[4];
    // zlib's crc32 started from 0 is the CRC-32 that PNG uses.
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
        crc);
    chunk.append(crc, 4);
    return chunk;
}

// A small, valid-looking PNG that states the given size.
QByteArray pngStating(quint32 width, quint32 height)
{
    // IHDR holds width, height, bit depth 8 and colour type 6; the compression, filter and
    // interlace bytes stay zero, meaning the standard methods and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // 8 bits
    header[9] = 6; // RGBA
    // A 64-pixel RGBA scanline is a filter byte plus 4 bytes per pixel, 257 bytes. Sixty-four of
    // them cover only 64x64, whatever size the header claims.
    const QByteArray row(1 + 4 * 64, '\0');
    // qCompress prefixes a 4-byte big-endian length to a zlib stream; mid(4) strips it, leaving
    // the zlib data that IDAT expects.
    const QByteArray data = qCompress(row.repeated(64)).mid(4); // zlib stream
    // The 8-byte PNG signature comes first, then IHDR, IDAT and an empty IEND.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", QByteArray());
}

// A JPEG whose frame header states the given size over the data of a small one.
QByteArray jpegStating(int width, int height, bool progressive)
{
    // Starts from a real 64x64 encoding, so everything except the stated size is valid.
    QImage image = WidgetTest::twoColourImage(64, 64, Qt::red, Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Progressive writing produces an SOF2 frame header instead of the baseline SOF0; the scan
    // below accepts either.
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    // Starting at 2 skips the start-of-image marker, and i + 9 < size keeps bytes up to i + 8
    // readable. A 2-byte length and a 1-byte precision follow the marker, so height sits at i + 5
    // and width at i + 7, both big-endian 16-bit; 60000 fits.
    for (int i = 2; i + 9 < bytes.size(); ++i) {
        const uchar marker = uchar(bytes[i + 1]);
        if (uchar(bytes[i]) == 0xff && (marker == 0xc0 || marker == 0xc2)) {
            qToBigEndian<quint16>(quint16(height), bytes.data() + i + 5);
            qToBigEndian<quint16>(quint16(width), bytes.data() + i + 7);
            return bytes;
        }
    }
    // If no frame header is found, the returned bytes still state 64x64, alongside the recorded
    // failure.
    ADD_FAILURE() << "no frame header";
    return bytes;
}

} // namespace

using FileThumbProviderTest = WidgetTest::WidgetCase;

TEST_F(FileThumbProviderTest, SuffixesPickTheirKindsPicture)
{
    struct Case
    {
        const char* suffix;
        const char* small;
        const char* big;
    };
    // Matching ignores case (mp3, MP3, Mp3). A suffix with an inner dot such as tar.gz or jpg.exe,
    // an empty suffix and an unlisted one such as txt all fall back to the plain file icon.
    const Case cases[] = {
        {"mp3", "icon_music", "icon_big_music"},  {"MP3", "icon_music", "icon_big_music"},
        {"Mp3", "icon_music", "icon_big_music"},  {"m4a", "icon_music", "icon_big_music"},
        {"3gp", "icon_music", "icon_big_music"},  {"webm", "icon_music", "icon_big_music"},
        {"3g2", "icon_video", "icon_big_video"},  {"MKV", "icon_video", "icon_big_video"},
        {"qt", "icon_video", "icon_big_video"},   {"pdf", "icon_text", "icon_big_text"},
        {"hwp", "icon_text", "icon_big_text"},    {"docx", "icon_text", "icon_big_text"},
        {"jpeg", "icon_photo", "icon_big_photo"}, {"PNG", "icon_photo", "icon_big_photo"},
        {"txt", "icon_file", "icon_big_file"},    {"", "icon_file", "icon_big_file"},
        {"tar.gz", "icon_file", "icon_big_file"}, {"jpg.exe", "icon_file", "icon_big_file"},
    };
    FileThumbProvider* provider = FileThumbProvider::instance();
    for (const Case& c : cases) {
        const QString small = QStringLiteral(":/resource/filethumb/%1.png").arg(c.small);
        const QString big = QStringLiteral(":/resource/filethumb/%1.png").arg(c.big);
        const QImage smallIcon = provider->iconForSuffix(QLatin1String(c.suffix), false).toImage();
        const QImage bigIcon = provider->iconForSuffix(QLatin1String(c.suffix), true).toImage();
        // Small icons are 48x48 and big ones 60x60; each reference is converted to the rendered
        // format, so == compares pixels rather than formats.
        EXPECT_EQ(smallIcon.size(), QSize(48, 48)) << c.suffix;
        EXPECT_EQ(bigIcon.size(), QSize(60, 60)) << c.suffix;
        EXPECT_TRUE(smallIcon == QImage(small).convertToFormat(smallIcon.format())) << c.suffix;
        EXPECT_TRUE(bigIcon == QImage(big).convertToFormat(bigIcon.format())) << c.suffix;
    }
    const QImage folder = provider->folderIcon(false).toImage();
    EXPECT_TRUE(folder ==
                picture(":/resource/filethumb/icon_folder.png").convertToFormat(folder.format()));
    // The big folder and file icons are checked by size only.
    EXPECT_EQ(provider->folderIcon(true).size(), QSize(60, 60));
    EXPECT_EQ(provider->fileIcon(true).size(), QSize(60, 60));
}

TEST_F(FileThumbProviderTest, RareSuffixesBelongToTheirKinds)
{
    FileThumbProvider* provider = FileThumbProvider::instance();
    // Each row's index is the value kindOf is expected to return for all three of its suffixes.
    const char* const samples[][3] = {{"xlsb", "sldm", "dotm"},
                                      {"m1a", "roq", "yuv"},
                                      {"jfi", "psd", "eps"},
                                      {"iklax", "opus", "awb"}};
    for (int kind = 0; kind < 4; ++kind) {
        for (const char* suffix : samples[kind])
            EXPECT_EQ(provider->kindOf(QLatin1String(suffix)), kind) << suffix;
    }
}

class DeviceIconProviderTest : public WidgetTest::WidgetCase
{
protected:
    // Each case opens a history database in a folder made for it, so devices added by one case are
    // not seen by the next.
    void SetUp() override
    {
        WidgetCase::SetUp();
        HistoryDatabase::instance()->init(tempFolder() + "/history.DB");
    }
    void TearDown() override
    {
        // Both singletons are destroyed, the device store first, so the next case starts with new
        // instances.
        PeerDevDao::deleteInstance();
        HistoryDatabase::deleteInstance();
        WidgetCase::TearDown();
    }
    static void addDevice(const QString& id, const QString& type, const QByteArray& thumb)
    {
        // The assertion treats -1 from insertDevice as a failed insert; the thumbnail bytes are
        // passed as given.
        ASSERT_NE(PeerDevDao::instance()->insertDevice(
                      PeerDevInfo(id, id, "profile", type, false, thumb), PeerDevDao::Ordinary),
                  -1);
    }
};

TEST_F(DeviceIconProviderTest, TypesPickTheirPicturesExactly)
{
    struct Case
    {
        const char* type;
        const char* list;
        const char* context;
    };
    // Type names match exactly. Android with a capital A and the unlisted beos both get the
    // unknown-device picture at both sizes, and windows8 shares the windows phone pictures.
    const Case cases[] = {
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
        {"Android", ":/resource/device/icon_p_donotknow_devicies.png",
         ":/resource/device/icon_p_donotknow_devicies.png"},
        {"beos", ":/resource/device/icon_p_donotknow_devicies.png",
         ":/resource/device/icon_p_donotknow_devicies.png"},
    };
    DeviceIconProvider* icons = DeviceIconProvider::instance();
    // Each case gets its own id (dev0, dev1, ...), so dev1 below is the ios device.
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("dev%1").arg(n++);
        addDevice(id, QLatin1String(c.type), QByteArray());
        const QImage list = icons->deviceIcon(id).toImage();
        const QImage context = icons->contextDeviceIcon(id).toImage();
        EXPECT_TRUE(list == picture(c.list).convertToFormat(list.format())) << c.type;
        EXPECT_TRUE(context == picture(c.context).convertToFormat(context.format())) << c.type;
    }
    // The shell menu's picture of an unknown device is the list-size one.
    EXPECT_EQ(icons->contextDeviceIcon(QStringLiteral("nobody")).size(), QSize(50, 50));
    EXPECT_EQ(icons->deviceIcon(QStringLiteral("nobody")).size(), QSize(50, 50));
    // A known device's context picture is 16x16, unlike the 50x50 one for an unknown id.
    EXPECT_EQ(icons->contextDeviceIcon(QStringLiteral("dev1")).size(), QSize(16, 16));
    EXPECT_EQ(icons->icon24Hours().size(), QSize(50, 50));
}

TEST_F(DeviceIconProviderTest, AStoredPictureWinsEvenWhenItCannotBeRead)
{
    // A 30x30 solid green JPEG becomes the stored thumbnail; JPEG loss is why the colour check
    // allows a tolerance of 20.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WidgetTest::twoColourImage(30, 30, Qt::green, Qt::green).save(&buffer, "JPEG"));
    addDevice(QStringLiteral("pictured"), QStringLiteral("android"), jpeg);
    addDevice(QStringLiteral("garbled"), QStringLiteral("android"), QByteArray("not a picture"));

    const QPixmap own = DeviceIconProvider::instance()->deviceIcon(QStringLiteral("pictured"));
    EXPECT_EQ(own.size(), QSize(30, 30));
    EXPECT_TRUE(near(own.toImage().pixelColor(15, 15), Qt::green, 20));
    // Undecodable stored bytes give a null pixmap at both sizes instead of the android type
    // picture.
    EXPECT_TRUE(DeviceIconProvider::instance()->deviceIcon(QStringLiteral("garbled")).isNull());
    EXPECT_TRUE(
        DeviceIconProvider::instance()->contextDeviceIcon(QStringLiteral("garbled")).isNull());
}

using ImageLoaderTest = WidgetTest::WidgetCase;

TEST_F(ImageLoaderTest, TheOrientationStoredInAJpegTurnsThePicture)
{
    // Red on the left, blue on the right, as stored.
    const QImage stored = WidgetTest::twoColourImage(80, 40, Qt::red, Qt::blue);
    struct Case
    {
        int orientation;
        QSize size;
        QPoint red;
        QPoint blue;
    };
    // Orientations 1, 6, 8 and 3 are the EXIF values for upright, a quarter turn clockwise, a
    // quarter turn counter-clockwise and a half turn; the turned cases swap width and height.
    const Case cases[] = {
        {1, QSize(80, 40), QPoint(10, 20), QPoint(70, 20)},
        // A quarter clockwise: the left half ends up on top.
        {6, QSize(40, 80), QPoint(20, 10), QPoint(20, 70)},
        {8, QSize(40, 80), QPoint(20, 70), QPoint(20, 10)},
        {3, QSize(80, 40), QPoint(70, 20), QPoint(10, 20)},
    };
    const QString folder = tempFolder();
    for (const Case& c : cases) {
        const QString path = folder + QStringLiteral("/photo%1.jpg").arg(c.orientation);
        WidgetTest::writeBytes(path, WidgetTest::jpegWithOrientation(stored, c.orientation));
        const ImageLoader loader(path);
        ASSERT_FALSE(loader.isNull()) << c.orientation;
        const QImage image = loader.image();
        EXPECT_EQ(image.size(), c.size) << c.orientation;
        EXPECT_TRUE(near(image.pixelColor(c.red), Qt::red)) << c.orientation;
        EXPECT_TRUE(near(image.pixelColor(c.blue), Qt::blue)) << c.orientation;
        EXPECT_EQ(loader.pixmap().size(), c.size);
        // Scaling is applied after turning: 80x40 fits 300x200 as 300x150, while the turned 40x80
        // becomes 100x200.
        EXPECT_EQ(
            loader.scaledPixmap(300, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation).size(),
            c.size.scaled(300, 200, Qt::KeepAspectRatio));
    }
}

TEST_F(ImageLoaderTest, WhatIsNotAPictureGivesNothing)
{
    const QString folder = tempFolder();
    WidgetTest::writeBytes(folder + "/broken.jpg", QByteArray("\xff\xd8\xff\xe0 broken", 12));
    WidgetTest::writeBytes(folder + "/empty.png", QByteArray());
    // Covers a JPEG with no picture data, an empty file, a missing file and a directory; every
    // accessor must return null, not only isNull.
    for (const QString& path :
         {folder + "/broken.jpg", folder + "/empty.png", folder + "/missing.png", folder}) {
        const ImageLoader loader(path);
        EXPECT_TRUE(loader.isNull()) << path.toStdString();
        EXPECT_TRUE(loader.pixmap().isNull());
        EXPECT_TRUE(
            loader.scaledImage(10, 10, Qt::KeepAspectRatio, Qt::FastTransformation).isNull());
        EXPECT_TRUE(
            loader.scaledPixmap(10, 10, Qt::KeepAspectRatio, Qt::FastTransformation).isNull());
    }
}

TEST_F(ImageLoaderTest, APictureThatClaimsAnEnormousSizeIsNotDecodedInFull)
{
    const QString folder = tempFolder();
    // Read before any decode, so the later peak check measures only growth caused by these cases.
    const long before = peakKilobytes();
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool decoded;
    };
    // The PNG data covers only 64x64 in every case: the two large claims must be refused and the
    // small one decoded.
    const Case cases[] = {
        {"huge.png", pngStating(60000, 60000), false},
        {"wide.png", pngStating(20000, 20000), false},
        // A sequential JPEG is decoded at a reduced size, a progressive one
        // (whose decoder keeps the full size's coefficients) not at all.
        {"huge.jpg", jpegStating(60000, 60000, false), true},
        {"progressive.jpg", jpegStating(60000, 60000, true), false},
        {"fine.png", pngStating(64, 64), true},
    };
    // The check after the loop allows 512 * 1024 KiB, which is 512 MiB. A full decode of 60000 x
    // 60000 at 4 bytes per pixel needs 14.4e9 bytes.
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        WidgetTest::writeBytes(path, c.bytes);
        const ImageLoader loader(path);
        EXPECT_EQ(!loader.isNull(), c.decoded) << c.name;
        // Even a picture that is decoded must stay within kMaxPixels, so the reduced JPEG decode
        // is bounded too; qint64 keeps the product from overflowing int.
        EXPECT_LE(qint64(loader.image().width()) * loader.image().height(), ImageLoader::kMaxPixels)
            << c.name;
    }
    // Decoding 60000 x 60000 pixels would take over 13 GiB.
    EXPECT_LT(peakKilobytes() - before, 512L * 1024) << "KiB";
}

TEST_F(ImageLoaderTest, ThumbnailsAreScaledUprightAndLeaveTheImageAloneWhenCancelled)
{
    const QString path = tempFolder() + "/turned.jpg";
    WidgetTest::writeBytes(path, WidgetTest::jpegWithOrientation(
                                     WidgetTest::twoColourImage(200, 100, Qt::red, Qt::blue), 6));
    // The flag is set only for the second call, so the first call shows an uncancelled load.
    std::atomic<bool> cancelled{false};
    QImage out;
    loadThumbnailImage(path, &out, 48, 48, &cancelled);
    // 200x100 turned a quarter becomes 100x200, which fits 48x48 as 24x48; red, stored on the
    // left, now sits on top.
    ASSERT_EQ(out.size(), QSize(24, 48));
    EXPECT_TRUE(near(out.pixelColor(12, 6), Qt::red));
    EXPECT_TRUE(near(out.pixelColor(12, 42), Qt::blue));

    QImage untouched(5, 5, QImage::Format_RGB32);
    untouched.fill(Qt::yellow);
    QImage kept = untouched;
    cancelled = true;
    // With cancellation already set, the output must stay exactly the yellow 5x5 image it was.
    loadThumbnailImage(path, &kept, 48, 48, &cancelled);
    EXPECT_TRUE(kept == untouched);

    cancelled = false;
    // A missing file also leaves the output untouched instead of clearing it.
    loadThumbnailImage(path + ".missing", &kept, 48, 48, &cancelled);
    EXPECT_TRUE(kept == untouched);
}

TEST_F(ImageLoaderTest, TheLoaderReportsItsJobOnThePool)
{
    const QString folder = tempFolder();
    WidgetTest::writeBytes(
        folder + "/a.jpg",
        WidgetTest::jpegWithOrientation(WidgetTest::twoColourImage(96, 48, Qt::red, Qt::blue), 1));
    WidgetTest::writeBytes(folder + "/b.jpg", QByteArray("garbage"));
    // Each start runs one job, and finished is expected both for a decodable picture and for
    // garbage.
    ThumbnailLoader loader(nullptr);
    QSignalSpy finished(&loader, SIGNAL(finished()));
    loader.start(folder + "/a.jpg", 48, 48);
    ASSERT_TRUE(finished.wait(int(ParceloraTest::TestDelays::Deadline.count())));
    // 96x48 fits 48x48 as 48x24.
    EXPECT_EQ(loader.image().size(), QSize(48, 24));

    loader.start(folder + "/b.jpg", 48, 48);
    // QSignalSpy::wait waits for a new emission, so the first job's signal does not satisfy this
    // wait.
    ASSERT_TRUE(finished.wait(int(ParceloraTest::TestDelays::Deadline.count())));
    EXPECT_TRUE(loader.image().isNull());
}

TEST_F(ImageLoaderTest, AViewDeletedWhileItsJobRunsHearsNothingAndNothingBreaks)
{
    // A named pipe holds the job inside its read until the case writes the
    // picture, well after the view has gone.
    const QString pipe = tempFolder() + "/slow.jpg";
    // Opening and reading the pipe's read end both wait for a writer and data, which keeps the job
    // busy for as long as the case needs.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray jpeg =
        WidgetTest::jpegWithOrientation(WidgetTest::twoColourImage(64, 64, Qt::red, Qt::blue), 1);

    QObject survivor;
    int heard = 0;
    auto* view = new QObject;
    // The view is the loader's Qt parent, so deleting the view deletes the loader while its job
    // still runs; the slot's context is survivor, so any stray emission would still be counted.
    auto* loader = new ThumbnailLoader(view);
    QObject::connect(loader, &ThumbnailLoader::finished, &survivor, [&] { ++heard; });
    loader->start(pipe, 48, 48);
    ASSERT_TRUE(loader->isRunning());

    // A writer can open the pipe once the job holds its reading end.
    int fd = -1;
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] {
        // A non-blocking open for writing fails until some reader has the pipe open, so success
        // means the job is inside its open or read.
        fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        return fd >= 0;
    }));
    delete view;

    // Clearing O_NONBLOCK makes the write wait until the whole picture is in the pipe instead of
    // returning short when the pipe fills.
    ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
    ASSERT_EQ(::write(fd, jpeg.constData(), size_t(jpeg.size())), jpeg.size());
    ::close(fd);
    // Waits for the pool job to end, then delivers any queued events, so heard would count an
    // emission that reached the connection.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard, 0);
}
