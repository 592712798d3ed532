/*
 * Drives a SendFileListUnit shown at 300 by 300 through drops, direct addPaths calls, chooser
 * buttons and resets, and checks its row count, busy flag, summary text and the file list its
 * collectFiles walk hands back. Each test gets a fresh temp folder, a freshly initialised
 * GlobalConfig and recorders for shown messages and chooser requests, all torn down after it.
 * Files are written with a known byte count, so sizes and summary text can be traced by hand. A
 * drive that can be stalled from another thread checks that adding, walking and opening the
 * chooser go on without waiting for a drive that has stopped.
 */
#include "SendFileListUnit.h"
#include "FatDrive.h"
#include "GlobalConfig.h"
#include "QtWaits.h"
#include "SendEmptyListView.h"
#include "SendFileItem.h"
#include "SendFileList.h"
#include "SendTestSupport.h"
#include "SendTotalFile.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using SendTest::names;

namespace {

class ListUnitCase : public WidgetTest::WidgetCase
{
protected:
    // Config is initialised before the unit is built, and the unit is shown so that visibility
    // checks on its list, summary and empty view mean something.
    void SetUp() override
    {
        WidgetCase::SetUp();
        folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("send"));
        GlobalConfig::instance()->init();
        unit = std::make_unique<SendFileListUnit>(nullptr);
        unit->resize(300, 300);
        unit->show();
    }
    void TearDown() override
    {
        // The unit is destroyed before the config instance it was built against is deleted.
        unit.reset();
        GlobalConfig::deleteInstance();
        WidgetCase::TearDown();
    }
    // Writes exactly bytes 'x' characters under the test folder, creating parent folders first so
    // nested names such as "Photos/2016/x.jpg" work.
    QString file(const QString& name, int bytes)
    {
        const QString path = folder + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        WidgetTest::writeBytes(path, QByteArray(bytes, 'x'));
        return path;
    }
    QString dir(const QString& name)
    {
        const QString path = folder + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    // Mimics a drag and drop: paths starting with "http" stay remote URLs and the rest become
    // local file URLs. The drop is sent only after the drag enter was accepted.
    void drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(path.startsWith("http") ? QUrl(path) : QUrl::fromLocalFile(path));
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(unit.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(unit.get(), &event);
    }
    // The files a send of the list would take, once walked.
    TransFileStateList collected()
    {
        std::optional<TransFileStateList> files;
        unit->collectFiles(unit.get(), [&](const TransFileStateList& walked) { files = walked; });
        // collectFiles answers through a callback, possibly later, so the result is waited for; on
        // a timeout the failed expectation is followed by an empty list.
        EXPECT_TRUE(ParceloraTest::qWaitFor([&] { return files.has_value(); }));
        return files.value_or(TransFileStateList());
    }
    // True only when the list and summary are shown and the empty drop area is hidden.
    bool showsList() const
    {
        return unit->list()->isVisible() && unit->total()->isVisible() &&
               !unit->emptyView()->isVisible();
    }

    QString folder;
    // Records each message the unit shows, so tests can check its text and how many there were.
    WidgetTest::ScopedMessages messages;
    // Provides the chooser whose asked and answers lists the chooser tests read and fill.
    SendTest::ScopedChooser choosers;
    std::unique_ptr<SendFileListUnit> unit;
};

TEST_F(ListUnitCase, DroppedFilesAreListedOnceWithTheirSummary)
{
    QStringList paths;
    qint64 size = 0;
    // Sizes run from 100 to 124 bytes, so the sum is 25 × 100 + (0 + 1 + … + 24) = 2500 + 300 =
    // 2800.
    for (int i = 0; i < 25; ++i) {
        paths.append(file(QString("f%1.txt").arg(i, 2, 10, QChar('0')), 100 + i));
        size += 100 + i;
    }
    paths.append(paths.first()); // the same file twice
    QSignalSpy changed(unit.get(), SIGNAL(changeItemCount()));
    drop(paths);

    // The duplicate path is dropped, leaving 25 rows rather than 26.
    EXPECT_EQ(unit->count(), 25);
    EXPECT_FALSE(unit->isBusy());
    EXPECT_TRUE(showsList());
    EXPECT_EQ(unit->total()->files(), 25);
    EXPECT_EQ(unit->total()->folders(), 0);
    EXPECT_EQ(unit->total()->size(), size);
    // 2800 / 1024 = 2.734, shown with two decimals as 2.73 KB.
    EXPECT_EQ(unit->total()->text(), "25 Files | 2.73 KB"); // 2800 bytes
    EXPECT_GE(changed.count(), 2);
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    const TransFileStateList files = collected();
    ASSERT_EQ(files.count(), 25);
    // The first dropped file comes back first, named by its bare file name and carrying its
    // absolute path.
    EXPECT_EQ(files.at(0).fileName(), "f00.txt");
    EXPECT_EQ(files.at(0).filePath(), QFileInfo(paths.first()).absoluteFilePath());
    EXPECT_EQ(files.totalSize(), size);
}

TEST_F(ListUnitCase, RefusedPathsAreNamedAndTheRestStillAdded)
{
    const QString missing = folder + "/gone.txt";
    // A missing file and an http link are each refused with a message, while the two real files on
    // either side are still added.
    drop({file("a.txt", 10), missing, "http://127.0.0.1/x.txt", file("b.txt", 20)});

    EXPECT_EQ(names(collected()), QStringList({"a.txt", "b.txt"}));
    // One message per refused path, in the order of the drop.
    ASSERT_EQ(messages.recorder().messages.size(), 2);
    EXPECT_EQ(messages.recorder().messages[0].text, missing + " is not a file or directory type");
    // A link that is no local file has no path to show.
    EXPECT_EQ(messages.recorder().messages[1].text, " is not a file or directory type");
}

TEST_F(ListUnitCase, FoldersCountWithoutSizeAndAreWalkedWhenCollected)
{
    const QString photos = dir("Photos");
    // The walk is expected to skip the hidden file and the empty subfolder, and Music holds
    // nothing, so only two files come back.
    file("Photos/2016/x.jpg", 7);
    file("Photos/y.jpg", 5);
    file("Photos/.hidden", 3);
    dir("Photos/empty");
    const QString music = dir("Music");

    unit->addPaths({photos, music});
    // Folders add no size, so the summary shows only their count.
    EXPECT_EQ(unit->total()->text(), "2 Folders");

    const QString loose = file("z.txt", 2048);
    unit->addPaths({loose});
    // 2048 / 1024 = 2.00 KB from the one loose file; the folders still add nothing.
    EXPECT_EQ(unit->total()->text(), "2 Folders | 1 File | 2.00 KB");

    // Folder files are named relative to the folder's parent. The loose file comes last, and the
    // rest are sorted so the check does not depend on walk order.
    QStringList walked = names(collected());
    EXPECT_EQ(walked.takeLast(), "z.txt");
    walked.sort();
    EXPECT_EQ(walked, QStringList({"Photos/2016/x.jpg", "Photos/y.jpg"}));
}

TEST_F(ListUnitCase, OneFolderOrFileIsCountedInTheSingularInEveryLanguage)
{
    const QString one = dir("one");
    const QString two = dir("two");
    const QString loose = file("a.txt", 5);
    struct Case
    {
        const char* catalogue; // none: the English of the program itself
        const char* oneFolder;
        const char* twoFolders;
        const char* oneOfEach;
    };
    const Case cases[] = {
        {nullptr, "1 Folder", "2 Folders", "1 Folder | 1 File | 5 bytes"},
        {":/resource/lang/lang_ko.qm", "폴더 1개", "폴더 2개", "폴더 1개 | 파일 1개 | 5 bytes"},
        {":/resource/lang/lang_ja.qm", "1 フォルダ", "2 フォルダ",
         "1 フォルダ | 1 ファイル | 5 bytes"},
    };
    // Each case installs its catalogue, if it has one, only for its own checks and removes it
    // before the local translator goes out of scope.
    for (const Case& c : cases) {
        QTranslator translator;
        if (c.catalogue) {
            ASSERT_TRUE(translator.load(QString::fromLatin1(c.catalogue))) << c.catalogue;
            QCoreApplication::installTranslator(&translator);
        }
        const std::string name = c.catalogue ? c.catalogue : "English";
        // Reset before each count so each summary reflects only that case's paths.
        unit->resetPushed();
        unit->addPaths({one});
        EXPECT_EQ(unit->total()->text(), QString::fromUtf8(c.oneFolder)) << name;
        unit->addPaths({two});
        EXPECT_EQ(unit->total()->text(), QString::fromUtf8(c.twoFolders)) << name;
        unit->resetPushed();
        unit->addPaths({one, loose});
        // The byte size stays in English in every catalogue.
        EXPECT_EQ(unit->total()->text(), QString::fromUtf8(c.oneOfEach)) << name;
        QCoreApplication::removeTranslator(&translator);
    }
}

TEST_F(ListUnitCase, ResetEmptiesTheListAndShowsTheDropArea)
{
    unit->addPaths({file("a.txt", 1), file("b.txt", 2), dir("d")});
    ASSERT_TRUE(showsList());
    QSignalSpy changed(unit.get(), SIGNAL(changeItemCount()));
    unit->resetPushed();
    EXPECT_EQ(unit->count(), 0);
    EXPECT_FALSE(showsList());
    EXPECT_TRUE(unit->emptyView()->isVisible());
    EXPECT_EQ(unit->total()->files(), 0);
    EXPECT_EQ(unit->total()->text(), "0 Folders | 0 Files | 0 bytes");
    // A reset of a non-empty list emits exactly one change signal.
    EXPECT_EQ(changed.count(), 1);

    // Reset of an empty list changes nothing.
    unit->resetPushed();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ListUnitCase, ARowThatRemovesItselfLeavesTheSummary)
{
    unit->addPaths({file("a.txt", 10), file("b.txt", 30)});
    auto rows = unit->list()->findChildren<SendFileItem*>();
    ASSERT_EQ(rows.size(), 2);
    QSignalSpy changed(unit.get(), SIGNAL(changeItemCount()));
    // The row's removal may land later, so the count is waited for before the summary and entries
    // are checked.
    rows.first()->removePushed();
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return unit->count() == 1; }));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(unit->total()->files(), 1);
    EXPECT_EQ(unit->entries().size(), 1);
}

TEST_F(ListUnitCase, FilesAndFolderComeThroughTheChooser)
{
    auto& chooser = choosers.chooser();
    const QString first = file("in/a.txt", 3);
    const QString second = file("in/b.txt", 4);
    const QString start = dir("start");
    GlobalConfig::instance()->setSelectFilePath(start);

    // A cancelled dialog changes nothing, the remembered folder included.
    unit->addFilesPushed();
    // No answer is queued for this first dialog, so it counts as cancelled.
    ASSERT_EQ(chooser.asked.size(), 1);
    EXPECT_EQ(chooser.asked[0].startFolder, start);
    EXPECT_EQ(chooser.asked[0].kind, FileChooser::Files);
    EXPECT_EQ(unit->count(), 0);
    EXPECT_EQ(GlobalConfig::instance()->getSelectFilePath(), start);

    // The third field of the answer is the folder getSelectFilePath returns afterwards.
    chooser.answers.append({true, {first, second}, folder + "/in"});
    unit->addFilesPushed();
    EXPECT_EQ(unit->count(), 2);
    EXPECT_EQ(GlobalConfig::instance()->getSelectFilePath(), folder + "/in");

    const QString sub = dir("in/sub");
    chooser.answers.append({true, {sub}, folder + "/in"});
    unit->addFolderPushed();
    EXPECT_EQ(chooser.asked.last().kind, FileChooser::Folder);
    // The folder dialog starts at the folder remembered from the previous file choice.
    EXPECT_EQ(chooser.asked.last().startFolder, folder + "/in");
    EXPECT_EQ(unit->count(), 3);
    // 3 + 4 = 7 bytes from the two files; the folder adds no size.
    EXPECT_EQ(unit->total()->text(), "1 Folder | 2 Files | 7 bytes");

    // The remembered folder is gone: the dialog opens at home.
    QDir(folder + "/in").removeRecursively();
    unit->addFilesPushed();
    EXPECT_EQ(chooser.asked.last().startFolder, QDir::homePath());
}

TEST_F(ListUnitCase, OnlyALeftClickOnTheDropAreaAsksForFiles)
{
    auto& chooser = choosers.chooser();
    // A right click asks nothing, so no queued answer is used up.
    QTest::mouseClick(unit->emptyView(), Qt::RightButton);
    EXPECT_TRUE(chooser.asked.isEmpty());
    chooser.answers.append({true, {file("a.txt", 1)}, folder});
    QTest::mouseClick(unit->emptyView(), Qt::LeftButton);
    EXPECT_EQ(chooser.asked.size(), 1);
    EXPECT_EQ(unit->count(), 1);
}

TEST_F(ListUnitCase, StopEndsALongAddAtItsNextPath)
{
    QStringList paths;
    for (int i = 0; i < 25; ++i)
        paths.append(file(QString("f%1").arg(i), 1));
    // Runs inside the loop's first look at the event loop, as a closing
    // dialog would.
    QTimer::singleShot(0, unit.get(), [this] { unit->stop(); });
    unit->addPaths(paths);
    // Ten of the 25 paths are in when the stop takes effect, and the unit is no longer busy
    // afterwards.
    EXPECT_EQ(unit->count(), 10);
    EXPECT_FALSE(unit->isBusy());
}

// The drive stopped while the window asks something of it; resumed from
// aside once the window's calls came back, or after a stall far longer than
// any wait of the window, whichever comes first.
class DriveStall
{
public:
    // Stalls the drive at once and starts a thread that resumes it when end() sets m_over or when
    // the Deadline passes, whichever is first.
    explicit DriveStall(ParceloraTest::FatDrive& drive) : m_drive(drive)
    {
        m_drive.stall();
        m_resumer = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate guards against spurious wakeups and covers end() having run before the
            // wait began.
            m_cond.wait_for(lock, ParceloraTest::TestDelays::Deadline, [this] { return m_over; });
            m_drive.resume();
            // Set while the lock is still held, so end() sees the resume either fully done or not
            // begun.
            m_resumed = true;
        });
    }
    // Resumes the drive and joins the thread even when a test fails before calling end(), so the
    // drive is not left stalled when it is destroyed.
    ~DriveStall() { end(); }

    // Resumes the drive; whether the window's calls came back before the
    // stall ran out.
    bool end()
    {
        // inTime is read before m_over is set: true means the resumer had not yet resumed on its
        // own, so the Deadline had not run out. A second call returns false, because m_resumed is
        // true by then.
        bool inTime = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            inTime = !m_resumed;
            m_over = true;
        }
        m_cond.notify_all();
        // Joinable only until the first end(), so the destructor after an explicit end() only
        // rereads the flags.
        if (m_resumer.joinable())
            m_resumer.join();
        return inTime;
    }

private:
    ParceloraTest::FatDrive& m_drive;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Set by end() to release the resumer before the Deadline.
    bool m_over = false;
    // Set by the resumer once it has resumed the drive.
    bool m_resumed = false;
    std::thread m_resumer;
};

// Files and folders on a drive that stops answering: the window's thread
// goes on meanwhile, whether they are added, walked for the send, or where
// the chooser opens; what they are comes once the drive answers.
TEST_F(ListUnitCase, ADriveThatStopsAnsweringHoldsNoWindow)
{
    auto& chooser = choosers.chooser();
    ParceloraTest::FatDrive drive(ParceloraTest::TestEnvironment::makeTempDir("drive"));
    // Skipped, with the reason given, where the stallable drive could not be set up.
    if (!drive.problem().empty())
        GTEST_SKIP() << drive.problem();
    const QString outbox = QString::fromStdString(drive.path()) + "/outbox";
    QDir().mkpath(outbox);
    WidgetTest::writeBytes(outbox + "/a.txt", QByteArray(10, 'x'));
    GlobalConfig::instance()->setSelectFilePath(outbox);

    auto stall = std::make_unique<DriveStall>(drive);
    // Both the file and its folder lie on the stalled drive, so neither can be looked at yet.
    unit->addPaths({outbox + "/a.txt", outbox});
    // Busy flag and row count are read while the drive is still stalled; after end() the add may
    // finish at any moment.
    const bool busy = unit->isBusy();
    const int rows = unit->count();
    // The remembered folder does not answer: the chooser opens at home.
    unit->addFilesPushed();
    // end() returns false if the Deadline resumed the drive, which means one of the calls above
    // blocked until then.
    EXPECT_TRUE(stall->end()) << "the window waited for the drive";
    EXPECT_TRUE(busy);
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(chooser.asked.size(), 1);
    EXPECT_EQ(chooser.asked[0].startFolder, QDir::homePath());
    // Once resumed, the pending add finishes with both rows, sized and summarised as usual.
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return !unit->isBusy(); }));
    EXPECT_EQ(unit->count(), 2);
    EXPECT_EQ(unit->total()->text(), "1 Folder | 1 File | 10 bytes");
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    stall = std::make_unique<DriveStall>(drive);
    std::optional<TransFileStateList> files;
    unit->collectFiles(unit.get(), [&](const TransFileStateList& walked) { files = walked; });
    EXPECT_TRUE(stall->end()) << "the window waited for the drive";
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return files.has_value(); }));
    // The loose file comes first, then the folder's file named relative to the outbox's parent.
    EXPECT_EQ(names(*files), QStringList({"a.txt", "outbox/a.txt"}));
}

TEST_F(ListUnitCase, TheDropAreaDrawsItsDashedFrame)
{
    unit->emptyView()->resize(280, 200);
    const QImage image = unit->emptyView()->grab().toImage();
    // A pixel near the corner must be the background colour, within 4 per channel.
    EXPECT_TRUE(WidgetTest::near(image.pixelColor(3, 3), QColor(236, 236, 236), 4));
    int framePixels = 0;
    // Samples row 9 across the width and counts the pixels that are within 12 of the frame colour.
    for (int x = 10; x < 270; ++x)
        framePixels += WidgetTest::near(image.pixelColor(x, 9), QColor(207, 207, 207), 12);
    // Dashes and gaps alternate along the edge.
    EXPECT_GT(framePixels, 60);
    // Fewer than all 260 samples, so the line is broken, and more than 60, so it is drawn at all.
    EXPECT_LT(framePixels, 250);
}

} // namespace
