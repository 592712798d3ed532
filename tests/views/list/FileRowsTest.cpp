/*
 * Exercises two file row widgets. SendFileItem is a file chosen for sending; it shows its kind
 * icon, name and size, and a thumbnail for pictures. FileStatItem is a file inside a transfer; it
 * shows a progress bar, a state text and a colour, redraws at a limited rate, opens on left click
 * and shows a thumbnail once complete. Thumbnails come from a ThumbnailLoader child running in the
 * background, and waitForThumbnail blocks until it finishes. RowCase pins HistoryClock to a fixed
 * instant plus an offset, so the redraw limit can be stepped exactly, and releases the clock in
 * TearDown.
 */
#include "AppDelays.h"
#include "CustomLabel.h"
#include "CustomList.h"
#include "FileStatItem.h"
#include "FileThumbProvider.h"
#include "HistoryClock.h"
#include "QtWaits.h"
#include "SendFileItem.h"
#include "SendFileList.h"
#include "TestEnvironment.h"
#include "ThumbnailLoader.h"
#include "WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

using WidgetTest::near;

namespace {

QImage shown(const QLabel* label)
{
    // Qt::ReturnByValue picks the pixmap overload that returns a copy, and the copy is turned into
    // a QImage.
    return label->pixmap(Qt::ReturnByValue).toImage();
}

bool sameImage(const QImage& a, const QImage& b)
{
    // Both images are converted to one format first, so an icon and a label pixmap stored in
    // different formats still compare equal when their pixels match.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

QImage kindIcon(const QString& suffix)
{
    // The provider's icon for a suffix: the picture a row is expected to show before, or instead
    // of, a thumbnail.
    return FileThumbProvider::instance()->iconForSuffix(suffix, false).toImage();
}

// Waits for the row's thumbnail job, when it has one.
void waitForThumbnail(QWidget* row)
{
    // The spy is made only while the job runs. A finished job may already have emitted finished,
    // and waiting for it again would time out. The wait is limited to the tests' deadline.
    auto* loader = row->findChild<ThumbnailLoader*>();
    ASSERT_TRUE(loader);
    if (loader->isRunning()) {
        QSignalSpy finished(loader, SIGNAL(finished()));
        ASSERT_TRUE(finished.wait(int(ParceloraTest::TestDelays::Deadline.count())));
    }
}

class RowCase : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetCase::SetUp();
        folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("rows"));
        setNow(0);
    }
    void TearDown() override
    {
        // Removes the pinned clock so that later code reads the real time again.
        HistoryClock::setSource({});
        WidgetCase::TearDown();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + "/" + name;
        WidgetTest::writeBytes(path, bytes);
        return path;
    }
    static QByteArray jpeg()
    {
        // A 96 by 48 picture in two colours, saved as JPEG with EXIF orientation 1. Its thumbnails
        // are expected at 48 by 24, keeping the 2 to 1 ratio, with red at (6,12).
        return WidgetTest::jpegWithOrientation(
            WidgetTest::twoColourImage(96, 48, Qt::red, Qt::blue), 1);
    }
    void setNow(qint64 msecs)
    {
        // The instant is captured by value, so every read of HistoryClock gives the same time
        // until setNow is called again.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1714564800000LL + msecs, Qt::UTC);
        HistoryClock::setSource([at] { return at; });
    }

    QString folder;
};

} // namespace

using SendFileItemTest = RowCase;

// Size text divides by 1024. For example, 1024 bytes gives "1.00 KB" and 1536 gives "1.50 KB",
// while anything under 1024 stays in bytes. Suffixes are lowercased, and "tar.gz" is matched as
// one compound suffix. broken.png shows that a file that fails to decode keeps its kind icon. The
// Hangul, '#' and "%2F" name shows that the name is shown as written.
TEST_F(SendFileItemTest, EveryKindOfFileShowsItsPictureNameAndSize)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* suffix; // the kind picture first shown
        bool becomesImage;
        const char* size;
    };
    const Case cases[] = {
        {"report.PDF", QByteArray(1024, 'x'), "pdf", false, "1.00 KB"},
        {"clip.mkv", QByteArray(10, 'x'), "mkv", false, "10 bytes"},
        {"song.mp3", QByteArray(1536, 'x'), "mp3", false, "1.50 KB"},
        {"notes.txt", QByteArray("hello"), "txt", false, "5 bytes"},
        {"archive.tar.gz", QByteArray(3, 'x'), "tar.gz", false, "3 bytes"},
        {"holiday.jpg", jpeg(), "jpg", true, nullptr},
        {"broken.png", QByteArray("not a picture"), "png", false, "13 bytes"},
        {"사진 #1 %2F.jpeg", jpeg(), "jpeg", true, nullptr},
    };
    QWidget unit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromUtf8(c.name), c.bytes);
        // Each case gets a new list. Deleting it at the end also deletes the row and its loader,
        // since both are its children.
        auto* list = new SendFileList(nullptr);
        auto* row = new SendFileItem(QFileInfo(path), list);
        list->appendItem(row);
        EXPECT_TRUE(sameImage(shown(row->iconLabel()), kindIcon(QLatin1String(c.suffix))));
        auto* name = row->findChild<CustomLabel*>(QStringLiteral("nameLabel"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->fullText(), QString::fromUtf8(c.name));
        auto* size = row->findChild<QLabel*>(QStringLiteral("sizeLabel"));
        if (c.size) {
            EXPECT_EQ(size->text(), QLatin1String(c.size));
        }
        EXPECT_EQ(row->height(), 56);

        waitForThumbnail(row);
        if (c.becomesImage) {
            const QImage image = shown(row->iconLabel());
            EXPECT_EQ(image.size(), QSize(48, 24));
            EXPECT_TRUE(near(image.pixelColor(6, 12), Qt::red));
        } else {
            EXPECT_TRUE(sameImage(shown(row->iconLabel()), kindIcon(QLatin1String(c.suffix))));
        }
        delete list;
    }
}

// A folder gets the folder icon, no size and no thumbnail job. displayName gives the last path
// part, and for "/", which has none, the path itself.
TEST_F(SendFileItemTest, AFolderShowsTheFolderPictureAndNoSizeAndARootItsPath)
{
    QDir(folder).mkdir(QStringLiteral("album"));
    SendFileList list(nullptr);
    auto* row = new SendFileItem(QFileInfo(folder + "/album"), &list);
    list.appendItem(row);
    EXPECT_TRUE(sameImage(shown(row->iconLabel()),
                          FileThumbProvider::instance()->folderIcon(false).toImage()));
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("sizeLabel"))->text().isEmpty());
    EXPECT_FALSE(row->findChild<ThumbnailLoader*>()->isRunning());
    EXPECT_EQ(SendFileItem::displayName(QFileInfo(QStringLiteral("/"))), QStringLiteral("/"));
    EXPECT_EQ(SendFileItem::displayName(QFileInfo(folder + "/album")), QStringLiteral("album"));
}

// sizeText measures what a symbolic link points to: a 3 MiB target gives "3.00 MB". A 5 GiB sparse
// file checks sizes beyond 32 bits, directly and through a link.
TEST_F(SendFileItemTest, SizesCountInFullAndALinkCountsWhatItPointsTo)
{
    const QString target = file("big.bin", QByteArray(3 * 1024 * 1024, 'x'));
    ASSERT_TRUE(QFile::link(target, folder + "/link.bin"));
    EXPECT_EQ(SendFileItem::sizeText(QFileInfo(folder + "/link.bin")), QStringLiteral("3.00 MB"));

    // Past 4 GiB (a sparse file takes no room).
    QFile huge(folder + "/disk.img");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(5LL * 1024 * 1024 * 1024));
    huge.close();
    EXPECT_EQ(SendFileItem::sizeText(QFileInfo(huge.fileName())), QStringLiteral("5.00 GB"));
    ASSERT_TRUE(QFile::link(huge.fileName(), folder + "/disk.lnk"));
    EXPECT_EQ(SendFileItem::sizeText(QFileInfo(folder + "/disk.lnk")), QStringLiteral("5.00 GB"));
}

TEST_F(SendFileItemTest, TheRowPaintsAFramedWhiteCard)
{
    SendFileList list(nullptr);
    list.resize(400, 100);
    auto* row = new SendFileItem(QFileInfo(file("a.txt", "a")), &list);
    row->setFixedWidth(380);
    list.appendItem(row);
    list.show();
    const QImage image = row->grab().toImage();
    // Sampled at x=8, x=373, y=3 and y=51 of the 380 by 56 row, the grey frame colour appears on
    // all four sides. A point inside the frame at (200,8) is white.
    EXPECT_EQ(image.pixelColor(8, 30), QColor(231, 231, 231));
    EXPECT_EQ(image.pixelColor(380 - 7, 30), QColor(231, 231, 231));
    EXPECT_EQ(image.pixelColor(200, 3), QColor(231, 231, 231));
    EXPECT_EQ(image.pixelColor(200, 56 - 5), QColor(231, 231, 231));
    EXPECT_EQ(image.pixelColor(200, 8), QColor(Qt::white));
}

using FileStatItemTest = RowCase;

// The bar value is done*100/size, truncated. So 1024 of 2048 gives 50, 1 of 3 MB gives 33 (from
// 33.3), 999 of 1000 gives 99, and 100 of 2048 gives 4 (from 4.88). The format shows done in the
// total's unit: 100 bytes of 2 KB reads "0.10". State 5 shows only the total, in grey. States 6
// and 7 read "Canceled", and 8, 9 and -1 read "Failed", in orange markup. States 0 to 4 show no
// text.
TEST_F(FileStatItemTest, StatesShowTheirTextsAndProgress)
{
    struct Case
    {
        int state;
        qint64 size;
        qint64 done;
        const char* text;
        int value;
        const char* format;
    };
    const Case cases[] = {
        {1, 2048, 0, "", 0, " 0.00/2.00 KB"},
        {2, 2048, 1024, "", 50, " 1.00/2.00 KB"},
        {3, 3 * 1048576, 1048576, "", 33, " 1.00/3.00 MB"},
        {4, 1000, 999, "", 99, " 999/1,000 bytes"},
        {5, 2048, 2048, "", 100, " 2.00 KB"},
        {6, 2048, 100, "Canceled", 4, " 0.10/2.00 KB"},
        {7, 2048, 100, "Canceled", 4, " 0.10/2.00 KB"},
        {8, 2048, 100, "Failed", 4, " 0.10/2.00 KB"},
        {9, 2048, 100, "Failed", 4, " 0.10/2.00 KB"},
        {-1, 2048, 100, "Failed", 4, " 0.10/2.00 KB"},
        {0, 2048, 100, "", 4, " 0.10/2.00 KB"},
    };
    CustomList list(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto* row = new FileStatItem(
            TransTaskType(TransTaskType::SendDirect),
            TransFileState("1", folder + "/x.doc", "x.doc", c.size, c.done, c.state), &list);
        list.appendItem(row);
        EXPECT_EQ(row->progressBar()->value(), c.value);
        EXPECT_EQ(row->progressBar()->format(), QLatin1String(c.format));
        if (*c.text) {
            EXPECT_EQ(row->stateLabel()->text(),
                      QStringLiteral("<font color=\"#ffc000\">%1</font>").arg(c.text));
        } else {
            EXPECT_TRUE(row->stateLabel()->text().isEmpty());
        }
        EXPECT_EQ(row->nameLabel()->fullText(), QStringLiteral("x.doc"));
        EXPECT_EQ(row->progressBar()->styleSheet().contains("color:rgb(182,182,182)"),
                  c.state == 5);
    }
}

// The icon comes from the shown name, not from the missing path. The suffix is lowercased, a name
// with no dot gets the "" icon, and a dotted folder part before the file name does not change the
// suffix.
TEST_F(FileStatItemTest, EveryKindOfFileShowsItsPicture)
{
    struct Case
    {
        const char* name;
        const char* suffix;
    };
    const Case cases[] = {
        {"a.docx", "docx"},           {"b.MOV", "mov"},
        {"c.flac", "flac"},           {"d.gif", "gif"},
        {"e.unknown", "unknown"},     {"noext", ""},
        {"f.tar.gz", "tar.gz"},       {"album.2024/g.jpg", "jpg"},
        {"다운로드/음악.mp3", "mp3"},
    };
    CustomList list(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = new FileStatItem(
            TransTaskType(TransTaskType::RecvDirect),
            TransFileState("1", folder + "/missing", QString::fromUtf8(c.name), 10, 0, 1), &list);
        list.appendItem(row);
        EXPECT_TRUE(sameImage(shown(row->iconLabel()), kindIcon(QLatin1String(c.suffix))));
        EXPECT_EQ(row->nameLabel()->fullText(), QString::fromUtf8(c.name));
    }
}

TEST_F(FileStatItemTest, TheBarTakesTheColourOfTheTransfer)
{
    const struct
    {
        int type;
        const char* colour;
    } cases[] = {{0, "rgb(255, 93, 72)"},  {3, "rgb(255, 93, 72)"},  {1, "rgb(255, 128, 72)"},
                 {2, "rgb(75, 185, 234)"}, {4, "rgb(75, 185, 234)"}, {5, "rgb(75, 185, 234)"}};
    CustomList list(nullptr);
    for (const auto& c : cases) {
        FileStatItem row(TransTaskType(c.type), TransFileState("1", "/p", "p", 10, 1, 1), &list);
        EXPECT_TRUE(row.progressBar()->styleSheet().contains(QLatin1String(c.colour))) << c.type;
    }
}

// With a size of 0, no percentage can be computed. Before completion the bar stays at 0 with
// QProgressBar's default "%p%" format. At state 5 it shows 100, " 0 bytes" and the grey complete
// colour, for sending and receiving alike.
TEST_F(FileStatItemTest, AnEmptyFileIsWholeOnceDoneAndLeavesTheBarsTextAloneBefore)
{
    struct Case
    {
        int state;
        int value;
        const char* format;
        bool complete;
    };
    for (const Case& c :
         {Case{1, 0, "%p%", false}, Case{8, 0, "%p%", false}, Case{5, 100, " 0 bytes", true}}) {
        SCOPED_TRACE(c.state);
        for (int type : {TransTaskType::SendDirect, TransTaskType::RecvDirect}) {
            CustomList list(nullptr);
            FileStatItem row(TransTaskType(type), TransFileState("1", "/p", "p", 0, 0, c.state),
                             &list);
            EXPECT_EQ(row.progressBar()->value(), c.value);
            EXPECT_EQ(row.progressBar()->format(), QLatin1String(c.format));
            EXPECT_EQ(row.progressBar()->styleSheet().contains("color:rgb(182,182,182)"),
                      c.complete);
        }
    }
}

// Timeline: built at one interval, the row shows 10. At 1.5 intervals the new 20 is stored but not
// drawn. At exactly 2 intervals, one full interval after the last redraw, 30 is drawn. Moving the
// clock back to 1 interval holds 40 back. States 4 and 5 then draw at once, whatever the clock
// says.
TEST_F(FileStatItemTest, MovingBytesRedrawAtMostOncePerInterval)
{
    const qint64 interval = AppDelays::scaled(AppDelays::FileRowRefresh).count();
    CustomList list(nullptr);
    const QString path = folder + "/big.iso";
    setNow(interval); // a first update is always shown
    FileStatItem row(TransTaskType(0), TransFileState("1", path, "big.iso", 100, 10, 3), &list);
    EXPECT_EQ(row.progressBar()->value(), 10);

    setNow(interval + interval / 2);
    row.setState(TransFileState("1", path, "big.iso", 100, 20, 3));
    EXPECT_EQ(row.progressBar()->value(), 10);
    EXPECT_EQ(row.state().transSize(), 20); // kept, shown with the next redraw

    setNow(2 * interval);
    row.setState(TransFileState("1", path, "big.iso", 100, 30, 2));
    EXPECT_EQ(row.progressBar()->value(), 30);

    // A clock that went back holds the display too.
    setNow(interval);
    row.setState(TransFileState("1", path, "big.iso", 100, 40, 3));
    EXPECT_EQ(row.progressBar()->value(), 30);

    // Other states are always shown at once.
    row.setState(TransFileState("1", path, "big.iso", 100, 50, 4));
    EXPECT_EQ(row.progressBar()->value(), 50);
    row.setState(TransFileState("1", path, "big.iso", 100, 100, 5));
    EXPECT_EQ(row.progressBar()->value(), 100);
}

// An incomplete file starts no thumbnail job; reaching state 5 starts one. Once the thumbnail is
// shown, a repeated state 5 starts no second job. A complete fake.jpg fails to decode and keeps
// the jpg kind icon.
TEST_F(FileStatItemTest, ACompleteImageShowsItselfOnce)
{
    const QString path = file("photo.jpg", jpeg());
    CustomList list(nullptr);
    auto* row =
        new FileStatItem(TransTaskType(2), TransFileState("1", path, "photo.jpg", 10, 3, 3), &list);
    list.appendItem(row);
    EXPECT_FALSE(row->findChild<ThumbnailLoader*>()->isRunning());
    row->setState(TransFileState("1", path, "photo.jpg", 10, 10, 5));
    waitForThumbnail(row);
    EXPECT_TRUE(row->isThumbnailShown());
    EXPECT_EQ(shown(row->iconLabel()).size(), QSize(48, 24));
    row->setState(TransFileState("1", path, "photo.jpg", 10, 10, 5));
    EXPECT_FALSE(row->findChild<ThumbnailLoader*>()->isRunning());

    // A complete file that is no picture keeps its kind's picture.
    const QString other = file("fake.jpg", "no picture here");
    auto* plain = new FileStatItem(TransTaskType(2),
                                   TransFileState("2", other, "fake.jpg", 15, 15, 5), &list);
    list.appendItem(plain);
    waitForThumbnail(plain);
    EXPECT_FALSE(plain->isThumbnailShown());
    EXPECT_TRUE(sameImage(shown(plain->iconLabel()), kindIcon("jpg")));
}

TEST_F(FileStatItemTest, ALeftClickOpensTheFileByItsLocalUrl)
{
    // The launcher records the URLs a row asks to open instead of opening them. The message scope
    // records dialogs instead of showing them.
    WidgetTest::ScopedLauncher launcher;
    WidgetTest::ScopedMessages messages;
    // Names that a pasted "file:///" address would turn into another file.
    const QString path = file(QString::fromUtf8("보고서 #2 %2F 50%.pdf"), "pdf");
    CustomList list(nullptr);
    list.resize(400, 100);
    auto* row =
        new FileStatItem(TransTaskType(2), TransFileState("1", path, "r.pdf", 3, 3, 5), &list);
    row->setFixedWidth(380);
    list.appendItem(row);
    list.show();

    // A right click opens nothing. Only a left click opens the file, once, as a local-file URL
    // that converts back to the exact path.
    QTest::mouseClick(row, Qt::RightButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_TRUE(launcher.opened().isEmpty());
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_EQ(launcher.opened().first(), QUrl::fromLocalFile(path));
    EXPECT_EQ(launcher.opened().first().toLocalFile(), path);
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    QFile::remove(path);
    // Once the file is gone, a click opens nothing and shows one message of type 1 instead.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_EQ(launcher.opened().size(), 1);
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text, QStringLiteral("File Does Not Exist"));
    EXPECT_EQ(messages.recorder().messages.first().type, 1);
}

TEST_F(FileStatItemTest, ARowRemovedWhileItsThumbnailLoadsGoesQuietly)
{
    // A named pipe keeps the job reading until the case feeds it.
    const QString pipe = folder + "/slow.jpg";
    // Owner-only pipe. Reading it blocks the thumbnail job until this case writes the picture.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Made before the job starts: a job inside its read holds Qt's lock on
    // the image formats until the pipe delivers.
    const QByteArray bytes = jpeg();
    CustomList list(nullptr);
    auto* row =
        new FileStatItem(TransTaskType(2), TransFileState("1", pipe, "slow.jpg", 9, 9, 5), &list);
    list.appendItem(row);
    int fd = -1;
    // A non-blocking open for writing fails until a reader has the pipe open. The loop therefore
    // returns only once the thumbnail job is inside its read.
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] {
        fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        return fd >= 0;
    }));
    QPointer<FileStatItem> gone(row);
    // The row is removed and destroyed while its job is still blocked reading the pipe.
    row->requestRemove();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);

    // Clearing O_NONBLOCK makes the write wait until the whole picture is delivered, instead of
    // stopping short if the pipe fills.
    ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    // Closing the pipe ends the job's read. Waiting for the pool and then processing events
    // delivers any result queued for the destroyed row. The list must still be empty afterwards.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count(), 0);
}
