/*
 * Drives TransTaskItem cards appended to a bare CustomList. Each test feeds them per-file
 * TransFileState updates through setFileState and ends them with setAllFileStates, then checks
 * titles, buttons, file rows, totals, the thumbnail and the stop question. The fixture deletes the
 * IronSender, GlobalConfig and WinTaskBar singletons after every test, so each test starts without
 * them. Further tests exercise TotalProgress, TotalFileInfo, MainThumb and Send24LinkURL on their
 * own. filesOf and stateOf give each file the same id, path and name, so an update made by stateOf
 * lands on the file filesOf created.
 */
#include "TransTaskItem.h"
#include "AppDelays.h"
#include "BottomBarTransTask.h"
#include "CustomButton.h"
#include "CustomClipBoardLabel.h"
#include "CustomList.h"
#include "CustomPairNumLabel.h"
#include "CustomPopUpWidget.h"
#include "FileStatItem.h"
#include "GlobalConfig.h"
#include "HistoryClock.h"
#include "IronSender.h"
#include "MainThumb.h"
#include "MiddleBarTransTask.h"
#include "QtWaits.h"
#include "Send24Info.h"
#include "Send24LinkURL.h"
#include "ShareLinkRecvArrow.h"
#include "TestEnvironment.h"
#include "TopBarTransTask.h"
#include "TotalFileInfo.h"
#include "TotalProgress.h"
#include "TransTaskCoreItem.h"
#include "TransTaskFileStatList.h"
#include "WidgetTestSupport.h"
#include "WinTaskBar.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>

// The card of a running transfer in a bare list, fed the states the core
// reports for each file.

namespace {

using WidgetTest::MessageRecorder;

// What a rich-text label reads as.
QString plain(const CustomPairNumLabel* label)
{
    // Loads the label's HTML into a document and returns only its text, so checks compare words
    // like "2/5 Files" whatever markup wraps the numbers.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Builds n files named id0 to id(n-1) under /nowhere, each of the given size, with 0 bytes moved
// and state 1; filesOf(2) gives f0.bin and f1.bin of 100 bytes each.
TransFileStateList filesOf(int n, qint64 size = 100)
{
    TransFileStateList files;
    for (int i = 0; i < n; ++i)
        files.append(TransFileState(QString("id%1").arg(i), QString("/nowhere/f%1.bin").arg(i),
                                    QString("f%1.bin").arg(i), size, 0, 1));
    return files;
}

// Builds the update for file i with the id, path and name filesOf gave it, carrying moved bytes
// and a new state, so it replaces that file's entry rather than naming a new file.
TransFileState stateOf(int i, qint64 moved, int state, qint64 size = 100)
{
    return TransFileState(QString("id%1").arg(i), QString("/nowhere/f%1.bin").arg(i),
                          QString("f%1.bin").arg(i), size, moved, state);
}

class TransTaskItemTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { WidgetTest::loadResources(); }
    // Deletes after every test the singletons a card can create, so no test inherits another's
    // configuration, sender or task bar.
    void TearDown() override
    {
        IronSender::deleteInstance();
        GlobalConfig::deleteInstance();
        WinTaskBar::deleteInstance();
    }

    // The card is parented to the fixture's list, so it is destroyed with the list even when a
    // test never deletes it.
    TransTaskItem* addCard(int type, const TransFileStateList& files)
    {
        auto* card = new TransTaskItem("peer-pc", TransTaskType(type), files, &list);
        list.appendItem(card);
        return card;
    }
    // Keeps processing events for up to 20 s until the condition holds, so work the card queues,
    // such as building rows, can run.
    bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 20000);
    }

    CustomList list{nullptr};
};

// Each numeric transfer type must choose its top-bar title and decide whether the card has an
// open-folder button and a link label; every card's file list starts collapsed.
TEST_F(TransTaskItemTest, TheTypeChoosesTitleAndButtons)
{
    struct Case
    {
        int type;
        const char* title;
        bool openFolder;
        bool link;
    };
    // Types 0 and 3 send, 1 uploads and alone has the link label, 2 and 5 receive, and 4
    // downloads; every receiving or downloading type gets the open-folder button.
    for (const Case& c :
         {Case{0, "Sending...", false, false}, Case{3, "Sending...", false, false},
          Case{1, "Uploading...", false, true}, Case{2, "Receiving...", true, false},
          Case{5, "Receiving...", true, false}, Case{4, "Downloading...", true, false}}) {
        TransTaskItem* card = addCard(c.type, filesOf(1));
        EXPECT_EQ(card->core()->topBar()->title(), c.title) << c.type;
        EXPECT_EQ(card->core()->bottomBar()->openFolderButton() != nullptr, c.openFolder) << c.type;
        EXPECT_EQ(card->core()->middleBar()->linkLabel() != nullptr, c.link) << c.type;
        EXPECT_TRUE(card->core()->fileList()->isCollapsed());
        // Only a download through a link wears the arrow, over the card's corner.
        EXPECT_EQ(card->arrow() != nullptr, c.type == 4) << c.type;
        if (card->arrow()) {
            // The arrow is placed at (14, 8) inside the card and must have been given a non-empty
            // size.
            EXPECT_EQ(card->arrow()->geometry().topLeft(), QPoint(14, 8));
            EXPECT_FALSE(card->arrow()->size().isEmpty());
        }
    }
}

// Expanding sizes the list by its file count: 0 files give 4 pixels, 1 gives 60, and 3 give 172.
// Five files also give 172, so the height stops growing at three rows. A second expand() closes
// the list again.
TEST_F(TransTaskItemTest, TheFileListOpensToItsHeightAndBuildsItsRows)
{
    for (auto [n, height] : {std::pair<int, int>{0, 4}, {1, 60}, {3, 172}, {5, 172}}) {
        TransTaskItem* card = addCard(0, filesOf(n));
        card->core()->expand();
        EXPECT_EQ(card->core()->fileList()->height(), height) << n;
        // Rows are built after expand() returns, so the count is waited for rather than read at
        // once.
        EXPECT_TRUE(waitFor([&] { return card->core()->fileList()->count() == n; })) << n;
        card->core()->expand();
        EXPECT_TRUE(card->core()->fileList()->isCollapsed());
    }
}

TEST_F(TransTaskItemTest, StatesReachTheRowsTheTotalsAndTheRecord)
{
    list.resize(500, 600);
    // A receiving card of five files; its list starts collapsed with no rows built.
    TransTaskItem* card = addCard(2, filesOf(5));
    TransTaskFileStatList* rows = card->core()->fileList();
    // Before the rows exist, and while they are being built.
    card->setFileState(stateOf(0, 100, 5));
    card->core()->expand();
    // Sent after expand() but before the rows finish building, so the update has to wait for its
    // row.
    card->setFileState(stateOf(1, 40, 3));
    ASSERT_TRUE(waitFor([&] { return rows->count() == 5; }));
    card->setFileState(stateOf(2, 10, 3));
    card->setFileState(stateOf(9, 10, 3)); // not a file of this transfer
    // File 1 is updated again once its row exists; the row must show this later state, not the 40
    // bytes.
    card->setFileState(stateOf(1, 100, 5));

    // The card's own record keeps every update, including the one sent before any row existed, and
    // ignores the unknown id9.
    const TransFileStateList all = card->fileStateList();
    ASSERT_EQ(all.count(), 5);
    EXPECT_EQ(all.at(0).state(), 5);
    EXPECT_EQ(all.at(1).transSize(), 100);
    EXPECT_EQ(all.at(2).state(), 3);
    // Nothing stays queued for rows once all five are built.
    EXPECT_EQ(rows->pendingCount(), 0);
    auto* row1 = qobject_cast<FileStatItem*>(rows->customItem(1));
    ASSERT_NE(row1, nullptr);
    EXPECT_EQ(row1->state().state(), 5);

    // The end: unfinished files fail, completed ones stay, the list closes.
    card->setAllFileStates(259);
    const TransFileStateList ended = card->fileStateList();
    EXPECT_EQ(ended.at(0).state(), 5);
    EXPECT_EQ(ended.at(1).state(), 5);
    EXPECT_EQ(ended.at(2).state(), FileStatItem::Failed);
    EXPECT_EQ(ended.at(4).state(), FileStatItem::Failed);
    EXPECT_TRUE(rows->isCollapsed());
    // After the end the top bar reads Loading... and the loading indicator shows.
    EXPECT_EQ(card->core()->topBar()->title(), "Loading...");
    EXPECT_TRUE(card->core()->isLoadingShown());
    // Files 0 and 1 reached state 5 before the end and the other three failed, so the counter
    // reads 2 of 5.
    EXPECT_EQ(plain(card->core()->middleBar()->fileInfo()->countLabel()), "2/5 Files");
}

// A file counts as done only when all its bytes are there, even when a resumed run starts with
// part of it already present.
TEST_F(TransTaskItemTest, TheFileCounterCountsOnlyFilesPlacedWholeAcrossAPause)
{
    // A 9-byte file next to one of 2^30 bytes: the small file alone leaves the bar at 0%, and a
    // quarter of the video shows 25%.
    const qint64 large = qint64(1) << 30;
    TransFileStateList files;
    files.append(TransFileState("small", "/nowhere/notes.txt", "notes.txt", 9, 0, 1));
    files.append(TransFileState("large", "/nowhere/video.mp4", "video.mp4", large, 0, 1));
    const auto counter = [](TransTaskItem* card) {
        return plain(card->core()->middleBar()->fileInfo()->countLabel());
    };
    // The card redraws its totals at most every 200 ms: a state goes again
    // until they show it.
    const auto feed = [this](TransTaskItem* card, const TransFileState& state, int percent) {
        return waitFor([&] {
            card->setFileState(state);
            return card->core()->middleBar()->progress()->bar()->value() == percent;
        });
    };
    const auto small = [](int state) {
        return TransFileState("small", "/nowhere/notes.txt", "notes.txt", 9, 9, state);
    };
    const auto video = [large](qint64 moved, int state) {
        return TransFileState("large", "/nowhere/video.mp4", "video.mp4", large, moved, state);
    };

    TransTaskItem* card = addCard(2, files);
    ASSERT_TRUE(feed(card, small(TransFileState::Done), 0));
    ASSERT_TRUE(feed(card, video(large / 4, TransFileState::DirectActive), 25));
    // Only the small file is whole, so the count stays at one, though a quarter of the video has
    // arrived.
    EXPECT_EQ(counter(card), "1/2 Files");
    // Paused: the large file ends unfinished and the count stays.
    card->setCanceled(true);
    card->setAllFileStates(258);
    EXPECT_EQ(counter(card), "1/2 Files");

    // Resumed as a new run that starts from the bytes already here.
    TransFileStateList again;
    again.append(small(TransFileState::Done));
    again.append(video(large / 2, TransFileState::Waiting));
    TransTaskItem* resumed = addCard(2, again);
    // Half a file already present does not count toward the finished files.
    EXPECT_EQ(counter(resumed), "1/2 Files");
    // One byte short of 2^30 shows 99, not 100, so the bar does not round up, and the counter
    // still holds at one.
    ASSERT_TRUE(feed(resumed, video(large - 1, TransFileState::Server), 99));
    EXPECT_EQ(counter(resumed), "1/2 Files");
    ASSERT_TRUE(feed(resumed, video(large, TransFileState::Done), 100));
    // With both files whole the counter drops the fraction and reads "2 Files", matching
    // TotalFileInfo's complete case.
    EXPECT_EQ(counter(resumed), "2 Files");
}

TEST_F(TransTaskItemTest, TenThousandFilesHoldWidgetsOnlyForTheRowsInView)
{
    list.resize(640, 900);
    // The list is shown and exposed so its viewport has a real size that decides which rows count
    // as in view.
    list.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    const int n = 10000;
    TransTaskItem* card = addCard(0, filesOf(n));
    TransTaskFileStatList* rows = card->core()->fileList();
    card->core()->expand();
    ASSERT_TRUE(waitFor([&] { return rows->count() == n; }));
    EXPECT_NE(qobject_cast<FileStatItem*>(rows->customItem(0)), nullptr);
    // Widgets exist only for rows near the view: at most eight out of ten thousand.
    EXPECT_LE(rows->builtRowCount(), 8);

    // Files complete in order: the list moves on to the one in progress,
    // whose row shows it waiting, and lets go of the rows it left.
    for (int i = 0; i < 5000; ++i)
        card->setFileState(stateOf(i, 100, 5));
    // The list must scroll on to row 5000 and build it showing state 1, the state filesOf gave it.
    ASSERT_TRUE(waitFor([&] {
        auto* row = qobject_cast<FileStatItem*>(rows->customItem(5000));
        return row && row->state().state() == 1;
    }));
    // Row 0 is now far above the view, so its widget has been released.
    EXPECT_EQ(rows->customItem(0), nullptr);
    EXPECT_LE(rows->builtRowCount(), 8);
    // Row 4999, just above the followed file, is still built and shows its completed state.
    auto* done = qobject_cast<FileStatItem*>(rows->customItem(4999));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->state().state(), 5);

    // A row built when scrolled to shows its file's newest state.
    card->setFileState(stateOf(n - 1, 40, 3));
    rows->scrollToBottom();
    auto* last = qobject_cast<FileStatItem*>(rows->customItem(n - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->state().transSize(), 40);
    EXPECT_LE(rows->builtRowCount(), 8);

    // At the end only unfinished files fail; file 4999 keeps state 5 while 5000 and the last file
    // become Failed.
    card->setAllFileStates(259);
    const TransFileStateList ended = card->fileStateList();
    EXPECT_EQ(ended.at(4999).state(), 5);
    EXPECT_EQ(ended.at(5000).state(), FileStatItem::Failed);
    EXPECT_EQ(ended.at(n - 1).state(), FileStatItem::Failed);
}

// Row widgets are handed on as the list moves, and each one shown must render pixel-for-pixel like
// a FileStatItem made fresh for its file.
TEST_F(TransTaskItemTest, RowsTheListMovesOnLookAsIfMadeForTheirFiles)
{
    list.resize(640, 900);
    list.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    // Names of other kinds and empty files among them, so that a widget
    // handed on meets another picture and another bar.
    const int n = 60;
    TransFileStateList files;
    for (int i = 0; i < n; ++i) {
        // Every third file is .txt and every fourth is empty: file 0 is an empty .txt, 1 a
        // 100-byte .bin, 3 a 100-byte .txt, and 4 an empty .bin.
        const QString name = QString(i % 3 == 0 ? "f%1.txt" : "f%1.bin").arg(i);
        files.append(TransFileState(QString("id%1").arg(i), "/nowhere/" + name, name,
                                    i % 4 == 0 ? 0 : 100, 0, 1));
    }
    TransTaskItem* card = addCard(0, files);
    TransTaskFileStatList* rows = card->core()->fileList();
    card->core()->expand();
    ASSERT_TRUE(waitFor([&] { return rows->count() == n; }));
    // Returns false when the row has no widget. Otherwise it builds a new item from the list's
    // stored state for that row, sizes it like the shown widget, and compares the two grabbed
    // images.
    auto sameAsNew = [&](int row) {
        auto* shown = qobject_cast<FileStatItem*>(rows->customItem(row));
        if (!shown)
            return false;
        FileStatItem fresh(TransTaskType(0), rows->fileStateList().at(row), rows);
        fresh.setFixedWidth(shown->width());
        fresh.resize(shown->size());
        return shown->grab().toImage() == fresh.grab().toImage();
    };
    // Keeps the file's id, path, name and size, and reports 0 bytes for empty files, so moved
    // bytes never exceed a file's size.
    auto moved = [&](int i, qint64 bytes, int state) {
        const TransFileState& f = files.at(i);
        card->setFileState(TransFileState(f.id(), f.filePath(), f.fileName(), f.fileSize(),
                                          f.fileSize() == 0 ? 0 : bytes, state));
    };
    // Files 0 to 29 complete, and file 30 is left in progress at 40 bytes.
    for (int i = 0; i < 30; ++i)
        moved(i, 100, 5);
    moved(30, 40, 3);
    // File 30 is not empty (30 % 4 is 2), so its built row must show 40 bytes.
    ASSERT_TRUE(waitFor([&] {
        auto* row = qobject_cast<FileStatItem*>(rows->customItem(30));
        return row && row->state().transSize() == (files.at(30).fileSize() == 0 ? 0 : 40);
    }));
    // The rows around the followed file are compared only where the list has built a widget for
    // them.
    for (int row = 26; row <= 31; ++row) {
        SCOPED_TRACE(row);
        if (rows->customItem(row)) {
            EXPECT_TRUE(sameAsNew(row));
        }
    }

    // Back up to rows that wait, and down again to the end states.
    rows->scrollToTop();
    ASSERT_NE(rows->customItem(0), nullptr);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(sameAsNew(row));
    }
    // Code 258 without setCanceled ends the unfinished files as cancelled by the peer, and the end
    // closes the list, so expand() reopens it before scrolling down.
    card->setAllFileStates(258);
    card->core()->expand();
    rows->scrollToBottom();
    ASSERT_NE(rows->customItem(n - 1), nullptr);
    for (int row = n - 3; row < n; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(sameAsNew(row));
    }
    // Scrolling to both ends still keeps no more than eight row widgets.
    EXPECT_LE(rows->builtRowCount(), 8);
}

// The list keeps the file in progress in view until the user scrolls it by wheel or by dragging
// the bar; after that it stays where the user put it.
TEST_F(TransTaskItemTest, TheListFollowsTheFileInProgressUntilTheUserScrollsIt)
{
    list.resize(640, 1000);
    list.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    const int n = 40;
    // The user's ways to scroll back to the first files.
    struct Case
    {
        const char* how;
        std::function<void(TransTaskFileStatList*)> scrollUp;
    };
    const auto wheel = [](TransTaskFileStatList* rows) {
        // A turn scrolls a page at most.
        QWidget* viewport = rows->viewport();
        const QPoint at(viewport->width() / 2, viewport->height() / 2);
        // Twenty notches of 120, one standard wheel step each, are sent to the viewport's centre
        // to reach the first rows.
        for (int notch = 0; notch < 20; ++notch) {
            QWheelEvent turn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &turn);
        }
    };
    // Builds a style option matching the bar to find the slider handle's centre, presses there,
    // moves to the bar's top edge and releases, as a real drag would.
    const auto drag = [](TransTaskFileStatList* rows) {
        QScrollBar* bar = rows->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QPoint handle =
            bar->style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
                .center();
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, handle);
        // The move reports the left button held, as during a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(handle.x(), 0),
                         bar->mapToGlobal(QPoint(handle.x(), 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(handle.x(), 0));
    };
    for (const Case& c : {Case{"the wheel", wheel}, Case{"a drag of the scroll bar", drag}}) {
        SCOPED_TRACE(c.how);
        // Each case starts from an empty list with two fresh cards.
        list.clearAll();
        TransTaskItem* card = addCard(0, filesOf(n));
        // One left to follow, to tell when the scrolled one would have.
        TransTaskItem* witness = addCard(0, filesOf(n));
        TransTaskFileStatList* rows = card->core()->fileList();
        TransTaskFileStatList* followed = witness->core()->fileList();
        card->core()->expand();
        witness->core()->expand();
        ASSERT_TRUE(waitFor([&] { return rows->count() == n && followed->count() == n; }));
        // Both cards get identical updates, so the witness shows when the scrolled card would have
        // moved.
        const auto complete = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                card->setFileState(stateOf(i, 100, 5));
                witness->setFileState(stateOf(i, 100, 5));
            }
        };
        // A row counts as in view when its rectangle meets the viewport's.
        const auto inView = [](TransTaskFileStatList* l, int row) {
            return l->viewport()->rect().intersects(l->visualItemRect(l->item(row)));
        };
        complete(0, 10);
        // After ten completed files the list has followed on: row 10 is in view and row 0 is out.
        ASSERT_TRUE(waitFor([&] { return inView(rows, 10) && !inView(rows, 0); }));

        c.scrollUp(rows);
        ASSERT_TRUE(inView(rows, 0));
        const int scrolledTo = rows->verticalScrollBar()->value();
        complete(10, 30);
        // Once the witness has followed to row 30, the scrolled card would have moved by now if it
        // were still following.
        ASSERT_TRUE(waitFor([&] { return inView(followed, 30); }));
        // The user's scroll position is kept exactly, and the first rows stay in view.
        EXPECT_EQ(rows->verticalScrollBar()->value(), scrolledTo);
        EXPECT_TRUE(inView(rows, 0));
    }
}

TEST_F(TransTaskItemTest, EndStatesFollowTheCodeAndTheUsersStop)
{
    struct Case
    {
        int code;
        bool canceled;
        int end;
    };
    // Code 257 leaves the unfinished file at state 5; 258 gives CancelledByUser after the user's
    // stop and CancelledByPeer otherwise; 259 gives Failed.
    for (const Case& c : {Case{257, false, 5}, Case{258, true, FileStatItem::CancelledByUser},
                          Case{258, false, FileStatItem::CancelledByPeer},
                          Case{259, false, FileStatItem::Failed}}) {
        TransTaskItem* card = addCard(0, filesOf(2));
        // File 0 finishes before the end and keeps state 5 under every code.
        card->setFileState(stateOf(0, 100, 5));
        card->setCanceled(c.canceled);
        card->setAllFileStates(c.code);
        EXPECT_EQ(card->fileStateList().at(0).state(), 5) << c.code;
        EXPECT_EQ(card->fileStateList().at(1).state(), c.end) << c.code;
    }
}

TEST_F(TransTaskItemTest, TheEndLeavesALongPictureSearchRunningAndTellsItsEnd)
{
    WidgetTest::loadResources();
    const QString folder =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("card-picture"));
    // Forty files whose names say no image; only the last one is a picture.
    TransFileStateList files;
    for (int i = 0; i < 40; ++i) {
        const QString path = folder + QString("/f%1.data").arg(i);
        if (i == 39) {
            QImage blue(30, 90, QImage::Format_RGB32);
            blue.fill(Qt::blue);
            ASSERT_TRUE(blue.save(path, "PNG"));
        } else {
            QFile text(path);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a picture");
        }
        // Every entry is named f.data with a size of 1, so no name marks the image, which is found
        // only by reading the files.
        files.append(TransFileState(QString::number(i), path, "f.data", 1, 0, 1));
    }
    // A MainThumb given the same completed files and settled at once yields the picture the card
    // must end with.
    MainThumb settled(TransFileStateList(), nullptr);
    // The completed copy moves each file to 1 of 1 bytes in state 5.
    TransFileStateList done = files;
    for (int i = 0; i < done.count(); ++i) {
        const TransFileState& f = done.at(i);
        done.replace(TransFileState(f.id(), f.filePath(), f.fileName(), 1, 1, 5));
    }
    settled.update(done);
    settled.settle();
    ASSERT_FALSE(settled.thumbnail().isEmpty());

    TransTaskItem* card = addCard(0, files);
    QSignalSpy finals(card, SIGNAL(thumbnailFinal()));
    for (int i = 0; i < done.count(); ++i)
        card->setFileState(done.at(i));
    card->setAllFileStates(257);
    // The rest is looked at on the pool: the end does not wait for it.
    EXPECT_FALSE(card->isThumbnailFinal());
    // The signal must come within the test deadline, once, and then the card's picture matches the
    // settled search.
    ASSERT_TRUE(finals.wait(int(ParceloraTest::TestDelays::Deadline.count())));
    EXPECT_TRUE(card->isThumbnailFinal());
    EXPECT_EQ(finals.size(), 1);
    EXPECT_EQ(card->thumbnail(), settled.thumbnail());
}

TEST_F(TransTaskItemTest, PauseAsksAndAGoneCardCountsAsNo)
{
    // Records each message box and answers it from the queue the test sets.
    WidgetTest::ScopedMessages messages;
    list.resize(500, 400);
    TransTaskItem* card = addCard(0, filesOf(1));
    list.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    QSignalSpy cancels(card, SIGNAL(userCancel(bool)));
    // Pressing pause emits userCancel once, with false.
    emit card->core()->bottomBar()->pauseButton()->clicked();
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_FALSE(cancels[0][0].toBool());

    // Each confirmStop shows the question, and returns true for Yes and false for No.
    messages.recorder().answers = {MessageRecorder::Yes, MessageRecorder::No};
    EXPECT_TRUE(card->confirmStop());
    EXPECT_FALSE(card->confirmStop());
    EXPECT_EQ(messages.recorder().messages.last().text, "Do You Want To Stop The File Transfer?");

    // The transfer ends while the question is open: the card goes away.
    class DeletingPresenter : public MessagePresenter
    {
    public:
        // Deletes the card while its question is being presented; the dialog must then not come
        // back accepted.
        explicit DeletingPresenter(TransTaskItem* card) : m_card(card) {}
        void present(CustomPopUpWidget& dialog) override
        {
            delete m_card;
            if (dialog.result() == QDialog::Accepted || dialog.isAccepted())
                ADD_FAILURE() << "a gone card's question was answered Yes";
        }

    private:
        TransTaskItem* m_card;
    };
    MessagePresenter::install(std::make_unique<DeletingPresenter>(card));
    QPointer<TransTaskItem> guard(card);
    // A card deleted during its own question counts as No, and the guard confirms it is gone.
    EXPECT_FALSE(card->confirmStop());
    EXPECT_TRUE(guard.isNull());
    // The presenter is removed so no later question meets it.
    MessagePresenter::install(nullptr);
}

TEST_F(TransTaskItemTest, OpenFolderOpensTheReceiveFolderAsALocalFile)
{
    // Records the URLs the card asks to open instead of opening them.
    WidgetTest::ScopedLauncher launcher;
    WidgetTest::ScopedMessages messages;
    // A space and a '#' in the folder name would break a naive URL, since '#' starts a fragment,
    // so the card must build a local-file URL.
    const QString folder =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("recv #1"));
    GlobalConfig::instance()->init();
    GlobalConfig::instance()->setRecvPath(folder);
    TransTaskItem* card = addCard(2, filesOf(1));
    card->core()->bottomBar()->openFolderPushed();
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_EQ(launcher.opened()[0], QUrl::fromLocalFile(folder));
    // Converting the URL back yields exactly the configured folder path.
    EXPECT_EQ(launcher.opened()[0].toLocalFile(), folder);

    // Once the folder is gone, nothing new is opened and a single "Folder Does Not Exist" message
    // is shown.
    QDir(folder).removeRecursively();
    card->core()->bottomBar()->openFolderPushed();
    EXPECT_EQ(launcher.opened().size(), 1);
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages[0].text, "Folder Does Not Exist");
}

TEST(TotalProgress, PercentAndRemainingTime)
{
    TotalProgress progress(TransTaskType(0), nullptr);
    // Hours are not capped at two digits: 360000 s is 100 hours, giving 100:00:00, while 195 s
    // gives 00:03:15.
    EXPECT_EQ(TotalProgress::timeText(360000), "100:00:00");
    EXPECT_EQ(TotalProgress::timeText(3 * 60 + 15), "00:03:15");
    TransFileStateList files = filesOf(2);
    progress.update(files);
    // Nothing moved gives 0% with a zero time; all 200 of 200 bytes gives 100%.
    EXPECT_EQ(progress.bar()->text(), "0% (00:00:00)");
    files.replace(stateOf(0, 100, 5));
    files.replace(stateOf(1, 100, 5));
    progress.update(files);
    EXPECT_EQ(progress.bar()->text(), "100% (00:00:00)");
    WinTaskBar::deleteInstance();
}

TEST(TotalProgress, NoTimeLeftIsToldWhileNothingMoves)
{
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    // The clock is fixed and moved by hand, so the transfer rate follows only the seconds added
    // below.
    HistoryClock::setSource([&now] { return now; });
    AppDelays::setDivisor(1000);
    TotalProgress progress(TransTaskType(2), nullptr);
    // Two files of 500 bytes make a 1000-byte total, and 480 present reads as 48%.
    TransFileStateList files = filesOf(2, 500);
    // A resumed transfer: 48% came in an earlier run.
    files.replace(stateOf(0, 480, 3, 500));
    progress.update(files);
    EXPECT_EQ(progress.bar()->text(), "48%");
    // Thirty seconds with no new bytes still shows no time left.
    now = now.addSecs(30);
    progress.update(files);
    EXPECT_EQ(progress.bar()->text(), "48%");
    // 200 bytes in 30 s: the 320 left take 48 s.
    files.replace(stateOf(0, 500, 5, 500));
    files.replace(stateOf(1, 180, 3, 500));
    // 500 plus 180 bytes is 680 of 1000, which shows 68%.
    progress.update(files);
    EXPECT_EQ(progress.bar()->text(), "68% (00:00:48)");
    // Then the bytes stall.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.bar()->text() == "68%"; }, 20000));
    now = now.addSecs(30);
    progress.update(files);
    EXPECT_EQ(progress.bar()->text(), "68%");
    // The clock source and delay divisor are restored so later tests run on real ones.
    AppDelays::setDivisor(1);
    HistoryClock::setSource(nullptr);
    WinTaskBar::deleteInstance();
}

TEST(TotalProgress, ARowThatGoesAfterTheTaskBarMakesNoNewOne)
{
    TransFileStateList files = filesOf(2);
    auto progress = std::make_unique<TotalProgress>(TransTaskType(0), nullptr);
    // Constructing a TotalProgress creates the task bar.
    ASSERT_NE(WinTaskBar::existing(), nullptr);
    // The window's stop ends the task bar; its rooms' rows go afterwards, and
    // a late report still reaches one.
    WinTaskBar::deleteInstance();
    // An update after the task bar is deleted, and the row's own destruction, must not create a
    // new one.
    progress->update(files);
    progress.reset();
    EXPECT_EQ(WinTaskBar::existing(), nullptr);
    WinTaskBar::deleteInstance();
}

TEST(TotalFileInfo, CompleteAndIncompleteTotals)
{
    // Three files of 1000 bytes with nothing moved give "0/3 Files" and a hidden size label.
    TransFileStateList files = filesOf(3, 1000);
    TotalFileInfo info(files, nullptr);
    EXPECT_EQ(plain(info.countLabel()), "0/3 Files");
    EXPECT_TRUE(info.sizeLabel()->isHidden());
    for (int i = 0; i < 3; ++i)
        files.replace(stateOf(i, 1000, 5, 1000));
    info.update(files);
    // With all three complete the count loses its fraction, the detail label hides, and the widget
    // is 15 pixels high.
    EXPECT_EQ(plain(info.countLabel()), "3 Files");
    EXPECT_TRUE(info.detailLabel()->isHidden());
    EXPECT_EQ(info.height(), 15);
}

TEST(MainThumb, TheFirstCompleteImageBecomesThePicture)
{
    WidgetTest::loadResources();
    const QString folder =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("thumbs"));
    QImage red(80, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + "/b.png"));
    TransFileStateList files;
    files.append(TransFileState("a", folder + "/a.txt", "a.txt", 1, 0, 1));
    files.append(TransFileState("b", folder + "/b.png", "b.png", 1, 0, 1));
    MainThumb thumb(files, nullptr);
    // No file is complete yet, so there is no picture.
    EXPECT_TRUE(thumb.thumbnail().isEmpty());
    files.replace(TransFileState("b", folder + "/b.png", "b.png", 1, 1, 5));
    thumb.update(files);
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(thumb.thumbnail(), "PNG"));
    // The 80×40 image becomes 60×30, scaled to a width of 60 with its 2:1 shape kept.
    EXPECT_EQ(stored.size(), QSize(60, 30));
    QSignalSpy expands(&thumb, SIGNAL(expand()));
    // A click on a thumb with files emits expand once and marks it expanded; an empty thumb emits
    // nothing.
    QTest::mouseClick(&thumb, Qt::LeftButton);
    EXPECT_EQ(expands.size(), 1);
    EXPECT_TRUE(thumb.isExpanded());

    MainThumb empty(TransFileStateList(), nullptr);
    QSignalSpy none(&empty, SIGNAL(expand()));
    QTest::mouseClick(&empty, Qt::LeftButton);
    EXPECT_EQ(none.size(), 0);
}

TEST(MainThumb, ALargeCountStaysInsideThePicture)
{
    WidgetTest::loadResources();
    // The count is the only white drawn: the overlay darkens everything else.
    auto whiteColumns = [](const QImage& image, int from, int to) {
        int white = 0;
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
                    ++white;
            }
        }
        return white;
    };
    for (const int count : {2, 10000, 1000000}) {
        TransFileStateList files;
        for (int i = 0; i < count; ++i)
            files.append(TransFileState(QString::number(i), "/nowhere/f.bin", "f.bin", 1, 0, 1));
        MainThumb thumb(files, nullptr);
        thumb.resize(60, 60);
        const QImage image = thumb.grab().toImage();
        SCOPED_TRACE(count);
        EXPECT_GT(whiteColumns(image, 0, image.width()), 0);
        // Even a count of 1000000 leaves the two outer columns on each side free of white, so the
        // text fits inside the picture.
        EXPECT_EQ(whiteColumns(image, 0, 2), 0);
        EXPECT_EQ(whiteColumns(image, image.width() - 2, image.width()), 0);
    }
}

TEST(MainThumb, AnImageNamedLikeNoImageIsFoundAwayFromTheGuiThread)
{
    WidgetTest::loadResources();
    const QString folder =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("thumbs-unnamed"));
    QImage blue(30, 90, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The PNG is saved under a .data name, so only its content shows it is an image.
    ASSERT_TRUE(blue.save(folder + "/c.data", "PNG"));
    QFile text(folder + "/a.data");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    TransFileStateList files;
    files.append(TransFileState("a", folder + "/a.data", "a.data", 1, 1, 5));
    files.append(TransFileState("c", folder + "/c.data", "c.data", 1, 1, 5));

    // It arrives by itself...
    MainThumb later(TransFileStateList(), nullptr);
    later.update(files);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.thumbnail().isEmpty(); }, 20000));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(later.thumbnail(), "PNG"));
    // The 30×90 image becomes 20×60, scaled to a height of 60; with the 60×30 case, the picture
    // fits within 60×60.
    EXPECT_EQ(stored.size(), QSize(20, 60));

    // ...and is there once the picture is settled, as the record takes it.
    MainThumb settled(TransFileStateList(), nullptr);
    settled.update(files);
    settled.settle();
    // Settling right after the update gives the same bytes at once.
    EXPECT_EQ(settled.thumbnail(), later.thumbnail());
}

TEST(MainThumb, TheEndOfATransferHasThePictureASettledSearchFinds)
{
    WidgetTest::loadResources();
    const QString folder =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("thumbs-finish"));
    QImage blue(30, 90, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    auto filesWithPictureAt = [&](int others) {
        TransFileStateList files;
        for (int i = 0; i < others; ++i) {
            const QString path = folder + QString("/t%1.data").arg(i);
            QFile text(path);
            EXPECT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a picture");
            files.append(TransFileState(QString::number(i), path, "t.data", 1, 1, 5));
        }
        const QString picture = folder + QString("/p%1.data").arg(others);
        EXPECT_TRUE(blue.save(picture, "PNG"));
        files.append(TransFileState("p", picture, "p.data", 1, 1, 5));
        return files;
    };
    // With 1 or 15 non-pictures before the picture, finish settles on the spot; with 400 it
    // settles only when searchEnded is emitted.
    for (const int others : {1, 15, 400}) {
        SCOPED_TRACE(others);
        const TransFileStateList files = filesWithPictureAt(others);
        MainThumb settled(TransFileStateList(), nullptr);
        settled.update(files);
        settled.settle();
        ASSERT_FALSE(settled.thumbnail().isEmpty());

        MainThumb ended(TransFileStateList(), nullptr);
        QSignalSpy searchEnded(&ended, SIGNAL(searchEnded()));
        ended.update(files);
        ended.finish();
        // A few files are looked at on the spot; a long rest is left to the
        // pool, and its end is told.
        EXPECT_EQ(ended.isSettled(), others <= 16);
        if (!ended.isSettled()) {
            ASSERT_TRUE(searchEnded.wait(int(ParceloraTest::TestDelays::Deadline.count())));
        }
        EXPECT_TRUE(ended.isSettled());
        EXPECT_EQ(ended.thumbnail(), settled.thumbnail());
    }
}

TEST(Send24LinkURL, CopiesALiveLinkAsPlainTextAndNothingOnceExpired)
{
    Send24LinkURL live(nullptr);
    // Markup and an ampersand in the link test that the label shows plain text and that the
    // clipboard gets the exact string.
    const QString link = "http://127.0.0.1/s/<b>x</b>?a=1&b=2";
    live.setKey(link);
    EXPECT_EQ(live.label()->label()->textFormat(), Qt::PlainText);
    QGuiApplication::clipboard()->clear();
    live.clickClipBoard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_EQ(live.label()->toolTipText(), "The Key Has Been Copied To Clipboard!");

    // Expired five seconds ago: copying leaves the clipboard empty and the tooltip says the key is
    // expired.
    Send24LinkURL stale(Send24Info("123456", "http://127.0.0.1/s/old",
                                   QDateTime::currentDateTime().addSecs(-5), false),
                        nullptr);
    EXPECT_TRUE(stale.isExpired());
    QGuiApplication::clipboard()->clear();
    stale.clickClipBoard();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(stale.label()->toolTipText(), "The Key Is Expired");

    // Expires two seconds from now: not expired at first, and expired within ten seconds without
    // any further call.
    Send24LinkURL soon(Send24Info("123457", "http://127.0.0.1/s/soon",
                                  QDateTime::currentDateTime().addSecs(2), false),
                       nullptr);
    EXPECT_FALSE(soon.isExpired());
    EXPECT_TRUE(QTest::qWaitFor([&] { return soon.isExpired(); }, 10000));
}

} // namespace
