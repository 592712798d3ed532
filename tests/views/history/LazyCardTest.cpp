// Rows of a long room make their cards only once they come into view, and
// answer for their entries, keep their heights and act the same before that.
#include "HistoryFixture.h"

#include "BottomBarHistory.h"
#include "CustomButton.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "QtWaits.h"
#include "ReceivedBar.h"
#include "RecptKeyInfo.h"
#include "RecptKeyListener.h"
#include "ResumeBar.h"
#include "SlaveViewList.h"
#include "TopBarHistory.h"

#include <QApplication>
#include <QLabel>
#include <QListWidgetItem>
#include <QTest>

#include <iterator>

namespace {

using WidgetTest::MessageRecorder;
using WidgetTest::ScopedMessages;

class LazyCardTest : public HistoryFixture
{
protected:
    static LoadHistoryItem* rowOf(const SlaveViewList& room, int id)
    {
        for (CustomItem* r : room.customItems()) {
            auto* item = qobject_cast<LoadHistoryItem*>(r);
            if (item && item->historyId() == id)
                return item;
        }
        return nullptr;
    }

    static QList<LoadHistoryItem*> cards(const SlaveViewList& room)
    {
        QList<LoadHistoryItem*> found;
        for (CustomItem* r : room.customItems()) {
            if (auto* item = qobject_cast<LoadHistoryItem*>(r))
                found.append(item);
        }
        return found;
    }

    // A room over everything written so far, shown at the newest entry.
    static void open(SlaveViewList& room, int entries)
    {
        room.resize(600, 800);
        room.loadPages(entries);
        room.show();
        ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&room));
        room.scrollToBottom();
        QApplication::processEvents();
    }

    // Entries that fill more than a screen below the ones a case looks at.
    static void fill(int n, qint64 from)
    {
        for (int i = 0; i < n; ++i) {
            Entry e;
            e.time = from + i * 60;
            e.comment = QStringLiteral("filler %1").arg(i);
            write(e);
        }
    }
};

TEST_F(LazyCardTest, ARowOutOfViewHasNoCardYetButItsHeightAndFacts)
{
    // Each shape twice: a row of a shape seen before takes the height without
    // making its card.
    struct Shape
    {
        int type;
        int status;
        QString comment;
        int done;
    };
    const QString longComment = QString(QStringLiteral("a long comment that wraps ")).repeated(20);
    const Shape shapes[] = {
        {0, 257, QStringLiteral("short"), 1000},
        {3, 257, QStringLiteral("two\nlines"), 1000},
        {3, 257, longComment, 1000},
        {2, 257, QString(), 1000},
        {4, 257, QString(), 1000},
        {5, 257, QString(), 1000},
        {3, 259, QString(), 400},
        {4, 258, QString(), 0},
        {0, 259, QStringLiteral("broken"), 1000},
    };
    QList<int> ids;
    qint64 t = Start - 86400;
    for (int round = 0; round < 2; ++round) {
        for (const Shape& s : shapes) {
            Entry e;
            e.type = s.type;
            e.status = s.status;
            e.comment = s.comment;
            e.time = t += 60;
            e.key = QStringLiteral("%1").arg(100000 + ids.size());
            e.link = QStringLiteral("https://s.example/") + e.key;
            e.expire = Start + 7200;
            e.files = files(3, 1000);
            if (s.done != 1000)
                e.files.replace(
                    TransFileState("0", e.files.at(0).filePath(), "file0.bin", 1000, s.done, 8));
            ids.append(write(e));
        }
    }
    fill(12, Start);

    SlaveViewList room(QStringLiteral("peer-pc"), nullptr);
    open(room, ids.size() + 12);
    ASSERT_EQ(cards(room).size(), ids.size() + 12);

    // The oldest rows are far above the screen.
    LoadHistoryItem* oldest = rowOf(room, ids.first());
    ASSERT_NE(oldest, nullptr);
    const HistoryInfo entry = HistoryDao::instance()->historyById(ids.first());
    EXPECT_FALSE(oldest->hasContent());
    EXPECT_TRUE(oldest->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(oldest->historyId(), entry.id());
    EXPECT_EQ(oldest->time(), entry.time());
    EXPECT_EQ(oldest->type(), entry.type());
    // The rows on screen have theirs.
    LoadHistoryItem* newest = cards(room).last();
    EXPECT_TRUE(newest->hasContent());

    // Rows of a shape seen before took their height without a card; once
    // they make it, the height stays, and rows of one shape are alike.
    const int n = int(std::size(shapes));
    int lazy = 0;
    for (int i = 0; i < ids.size(); ++i) {
        LoadHistoryItem* row = rowOf(room, ids.at(i));
        ASSERT_NE(row, nullptr);
        const int before = row->listItem()->sizeHint().height();
        lazy += row->hasContent() ? 0 : 1;
        ASSERT_NE(row->core(), nullptr);
        EXPECT_TRUE(row->hasContent());
        EXPECT_EQ(row->listItem()->sizeHint().height(), before) << i;
        EXPECT_EQ(row->height(), before) << i;
        if (i >= n) {
            EXPECT_EQ(rowOf(room, ids.at(i - n))->height(), before) << i;
        }
    }
    EXPECT_GT(lazy, 0);

    // Scrolled to, the oldest row gets its card and shows it at once; the
    // newest ones, now far away, let theirs go unless the user opened
    // something in it.
    const QList<LoadHistoryItem*> all = cards(room);
    LoadHistoryItem* opened = all.at(all.size() - 2);
    opened->core()->fileList();
    room.scrollToItem(oldest->listItem(), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    EXPECT_TRUE(oldest->hasContent());
    EXPECT_TRUE(oldest->core()->isVisible());
    EXPECT_TRUE(oldest->core()->topBar()->isVisible());
    const QByteArray dir = qgetenv("PARCELORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        room.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/lazy-room.png"));
    EXPECT_FALSE(newest->hasContent());
    EXPECT_TRUE(newest->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(opened->hasContent());
    const int newestHeight = newest->height();
    room.scrollToBottom();
    QApplication::processEvents();
    EXPECT_TRUE(newest->hasContent());
    EXPECT_TRUE(newest->core()->isVisible());
    EXPECT_EQ(newest->height(), newestHeight);
}

TEST_F(LazyCardTest, ARowOutOfViewDeletesResendsAndFollowsItsKeyAsACardWould)
{
    ScopedMessages messages;
    // Each a minute after the one before, a day before the fillers.
    qint64 t = Start - 86400;
    auto keyed = [&](int type, int status, const char* key, int fileCount) {
        Entry e;
        e.type = type;
        e.status = status;
        e.key = QString::fromLatin1(key);
        e.expire = Start + 7200;
        e.files = files(fileCount);
        e.time = t += 60;
        return write(e);
    };
    const int pushedId = keyed(3, 257, "777003", 0);
    // A failed push whose files are gone.
    const int uploadId = keyed(3, 259, "333333", 2);
    // A receive the other party paused.
    const int pausedId = keyed(5, 258, "555555", 2);
    // A failed download whose key was lost.
    const int downloadId = keyed(4, 259, "444444", 2);
    HistoryDatabase::instance()->update(QStringLiteral("UPDATE SEND24 SET KEY='' WHERE MAINID=?"),
                                        {downloadId});
    Entry plain;
    plain.time = t += 60;
    const int plainId = write(plain);
    fill(12, Start);

    SlaveViewList room(QStringLiteral("peer-pc"), nullptr);
    open(room, 17);
    LoadHistoryItem* pushedRow = rowOf(room, pushedId);
    LoadHistoryItem* uploadRow = rowOf(room, uploadId);
    LoadHistoryItem* plainRow = rowOf(room, plainId);
    ASSERT_TRUE(pushedRow && uploadRow && plainRow);
    EXPECT_FALSE(pushedRow->hasContent());
    EXPECT_FALSE(uploadRow->hasContent());
    EXPECT_FALSE(plainRow->hasContent());

    // The key is taken while the row has no card: the card it makes knows.
    emit RecptKeyListener::instance()->sendSigRecvDoneKey(QStringLiteral("777003"));
    EXPECT_FALSE(pushedRow->hasContent());
    EXPECT_EQ(pushedRow->core()->bottomBar()->receivedBar()->stateText(), "Received");
    EXPECT_EQ(pushedRow->core()->topBar()->deleteQuestion(),
              "Are You Sure You Want To Delete This History?");

    // A resend from a row out of view runs the same checks.
    ResumeBar* resend = uploadRow->core()->bottomBar()->resumeBar();
    ASSERT_NE(resend, nullptr);
    resend->resumePushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text,
              "The Action Can't Be Completed Because The Files Are Deleted Or Changed.");
    EXPECT_FALSE(resend->isBusy());

    // So does a resume.
    messages.recorder().messages.clear();
    LoadHistoryItem* downloadRow = rowOf(room, downloadId);
    ASSERT_NE(downloadRow, nullptr);
    EXPECT_FALSE(downloadRow->hasContent());
    ResumeBar* resumeDownload = downloadRow->core()->bottomBar()->resumeBar();
    ASSERT_NE(resumeDownload, nullptr);
    resumeDownload->resumePushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text, "No key to resume");
    EXPECT_FALSE(resumeDownload->isBusy());

    // A paused receive follows the key offered again though out of view.
    LoadHistoryItem* pausedRow = rowOf(room, pausedId);
    ASSERT_NE(pausedRow, nullptr);
    ResumeBar* resume = pausedRow->core()->bottomBar()->resumeBar();
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(resume->button()->isHidden());
    emit RecptKeyListener::instance()->sendSigResume(QStringLiteral("555555"),
                                                     QStringLiteral("peer-pc"),
                                                     QStringLiteral("again"), at(Start + 9000));
    EXPECT_FALSE(resume->button()->isHidden());
    EXPECT_EQ(resume->comment(), "again");

    // Deleting from a row out of view removes the row and hides the entry.
    messages.recorder().messages.clear();
    messages.recorder().answers = {MessageRecorder::Yes};
    plainRow->core()->topBar()->removePushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(rowOf(room, plainId), nullptr);
    EXPECT_FALSE(HistoryDao::instance()->historyById(plainId).isValid());
}

TEST_F(LazyCardTest, ACardMadeAgainShowsTheExpiryOfAKeyOfferedAgainMeanwhile)
{
    // A receive the other party paused, a day before the fillers.
    Entry e;
    e.type = 5;
    e.status = 258;
    e.key = QStringLiteral("565656");
    e.expire = Start + 7200;
    e.files = files(2);
    e.time = Start - 86400;
    const int pausedId = write(e);
    fill(12, Start);

    SlaveViewList room(QStringLiteral("peer-pc"), nullptr);
    open(room, 13);
    LoadHistoryItem* paused = rowOf(room, pausedId);
    ASSERT_NE(paused, nullptr);

    // The sender offers the key again, for a day more.
    const RecptKeyInfo offer(e.key, QStringLiteral("Mina"), QStringLiteral("peer-pc"),
                             at(Start + 3600), at(Start + 86400), 2, 2000, QStringLiteral("again"),
                             QByteArray());
    RecptKeyListener::instance()->recvSigRecptKeyInfo(offer);
    ResumeBar* resume = paused->core()->bottomBar()->resumeBar();
    ASSERT_NE(resume, nullptr);
    EXPECT_FALSE(resume->button()->isHidden());

    // The first expiry passes; the row goes far out of view and comes back.
    // The card it shows then, kept or made again, still offers to resume.
    setNow(Start + 7300);
    room.scrollToItem(paused->listItem(), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    room.scrollToBottom();
    QApplication::processEvents();
    QApplication::processEvents();
    room.scrollToItem(paused->listItem(), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    ASSERT_TRUE(paused->hasContent());
    resume = paused->core()->bottomBar()->resumeBar();
    ASSERT_NE(resume, nullptr);
    EXPECT_FALSE(resume->button()->isHidden());
    EXPECT_NE(resume->expiryLabel()->text(), ResumeBar::expiryText(0));
    EXPECT_EQ(resume->comment(), "again");
}

} // namespace
