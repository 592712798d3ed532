// History cards and their state bars over a real history file.
#include "HistoryFixture.h"

#include "BottomBarHistory.h"
#include "CommentBar.h"
#include "CustomButton.h"
#include "CustomList.h"
#include "CustomPairNumLabel.h"
#include "FileStatItem.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryFileStatList.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "MainThumb.h"
#include "MiddleBarHistory.h"
#include "PushCommentWidget.h"
#include "QtWaits.h"
#include "ReceivedBar.h"
#include "RecptKeyListener.h"
#include "ResumeBar.h"
#include "Send24LinkURL.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "ShareLinkRecvArrow.h"
#include "SlaveViewList.h"
#include "TopBarHistory.h"
#include "TotalFileInfo.h"
#include "TotalProgress.h"
#include "Warning.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <numeric>
#include <vector>

namespace {

using WidgetTest::MessageRecorder;
using WidgetTest::ScopedMessages;

// Builds history cards from stored entries inside one CustomList, and answers modal dialogs that
// the code under test opens.
class HistoryItemTest : public HistoryFixture
{
protected:
    LoadHistoryItem* card(int id)
    {
        // The card is parented to the list, so it is destroyed with it; the fixed width gives
        // every card the same layout, so the position checks can compare against fixed numbers.
        auto* row = new LoadHistoryItem(HistoryDao::instance()->historyById(id), &list);
        row->setFixedWidth(560);
        list.appendItem(row);
        return row;
    }

    // Runs the action while a modal dialog of type T opens, and hands the
    // dialog to answer once it is up.
    template <typename T>
    static void whileModal(const std::function<void(T*)>& answer,
                           const std::function<void()>& action)
    {
        // A zero-delay timer runs only when an event loop turns, which happens once action opens a
        // modal dialog. It then finds the visible top-level widget of type T and answers it.
        QTimer::singleShot(0, [answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                    answer(dialog);
                    return;
                }
            }
            // No visible dialog of type T was up when the timer fired.
            ADD_FAILURE() << "no dialog";
        });
        // action is expected to block in the dialog's own event loop until answer closes it.
        action();
    }

    // Owns the cards made by card(); it is never shown unless a case shows it.
    CustomList list{nullptr};
};

TEST_F(HistoryItemTest, TheCardFollowsTheTransfersTypeAndOutcome)
{
    // Which widget the card's middle bar must hold.
    enum Content
    {
        Comment,
        Link,
        Downloaded,
        Progress
    };
    // Which bar, if any, the card's bottom bar must hold.
    enum Bar
    {
        NoBar,
        Resume,
        Received
    };
    // One expected card per stored type and outcome; expire is in seconds from now, and expiry is
    // empty when the label must be hidden.
    struct Case
    {
        int type;
        int status;
        bool userCanceled;
        qint64 expire; // relative to now; the key's expiry
        const char* state;
        Content content;
        Bar bar;
        bool buttonShown;
        const char* expiry;
        bool warning;
        bool openFolder;
    };
    const Case cases[] = {
        {0, 257, false, 3600, "Done", Comment, NoBar, false, "", false, false},
        {2, 257, false, 3600, "Done", Comment, NoBar, false, "", false, true},
        {4, 257, false, 3600, "Completed", Downloaded, NoBar, false, "", false, true},
        {1, 257, false, 3600, "Done", Link, NoBar, false, "", false, false},
        {3, 257, false, 3600, "Done", Comment, Received, false, "", false, false},
        {3, 259, false, 5 * 3600 + 120, "Fail", Progress, Resume, true, "Exp.5h 2m", true, false},
        {4, 258, true, 2 * 86400, "Paused", Progress, Resume, true, "Exp.2Days", true, true},
        // The other party stopped: it waits until the key is offered again.
        {5, 258, false, 3600, "Other Party Paused", Progress, Resume, false, "", true, true},
        {1, 259, false, -60, "Fail", Progress, Resume, false, "Expired", false, false},
        {2, 259, false, 3600, "Fail", Progress, NoBar, false, "", false, true},
    };
    // Must match the clock that SetUp set, so the relative expiries land where each case means
    // them.
    const qint64 now = Start + 3600;
    for (const Case& c : cases) {
        Entry e;
        e.type = c.type;
        e.status = c.status;
        e.userCanceled = c.userCanceled;
        e.key = QStringLiteral("123456");
        e.link = QStringLiteral("https://s.example/123456");
        // For example, the failed type 3 case gives now + 18120 seconds, which is 5 h and 120 s,
        // shown as "Exp.5h 2m".
        e.expire = now + c.expire;
        e.comment = QStringLiteral("for the trip");
        e.files = files(3, 1000);
        LoadHistoryItem* row = card(write(e));
        // Used to tag each failed check with the type and status of the case.
        const std::string name = std::to_string(c.type) + "/" + std::to_string(c.status);
        LoadHistoryCoreItem* core = row->core();
        EXPECT_EQ(core->topBar()->stateLabel()->text(), c.state) << name;
        // A download through a link wears the arrow over the card's corner,
        // or beside the warning sign when it has one: both can be read.
        EXPECT_EQ(row->arrow() != nullptr, c.type == 4) << name;
        if (row->arrow()) {
            if (c.warning) {
                // With a warning sign the arrow sits beside it, still 8 pixels from the top;
                // without one it sits at (14, 8).
                EXPECT_FALSE(row->arrow()->geometry().intersects(row->warning()->geometry()))
                    << name;
                EXPECT_EQ(row->arrow()->y(), 8) << name;
            } else {
                EXPECT_EQ(row->arrow()->geometry().topLeft(), QPoint(14, 8)) << name;
            }
        }
        QWidget* content = core->middleBar()->contentWidget();
        switch (c.content) {
        case Comment: {
            auto* comment = qobject_cast<CommentBar*>(content);
            ASSERT_NE(comment, nullptr) << name;
            // Only a type 3 card shows the entry's own comment; the others show the fixed key
            // text.
            EXPECT_EQ(comment->text(), c.type == 3 ? "for the trip" : "6-Digit Key Transferred")
                << name;
            break;
        }
        case Link:
            EXPECT_NE(qobject_cast<Send24LinkURL*>(content), nullptr) << name;
            break;
        case Downloaded:
            EXPECT_NE(qobject_cast<QLabel*>(content), nullptr) << name;
            break;
        case Progress:
            EXPECT_NE(qobject_cast<TotalProgress*>(content), nullptr) << name;
            break;
        }
        BottomBarHistory* bottom = core->bottomBar();
        EXPECT_EQ(bottom->resumeBar() != nullptr, c.bar == Resume) << name;
        EXPECT_EQ(bottom->receivedBar() != nullptr, c.bar == Received) << name;
        EXPECT_EQ(bottom->openFolderButton() != nullptr, c.openFolder) << name;
        if (ResumeBar* bar = bottom->resumeBar()) {
            // The resume button is shown only for the failed type 3 case and the type 4 case that
            // the user paused.
            EXPECT_EQ(!bar->button()->isHidden(), c.buttonShown) << name;
            // An empty expiry string means the label must be hidden rather than empty.
            if (*c.expiry) {
                EXPECT_EQ(bar->expiryLabel()->text(), c.expiry) << name;
            } else {
                EXPECT_TRUE(bar->expiryLabel()->isHidden()) << name;
            }
        }
        EXPECT_EQ(row->warning()->isSignShown(), c.warning) << name;
    }
}

TEST_F(HistoryItemTest, StoredTotalsShowTheCountsSizesAndGreyPercentage)
{
    Entry e;
    // 3 x 873813 = 2621439 bytes, one byte short of 2.5 MiB, which shows as "2.50 MB".
    e.files = files(3, 873813);
    const LoadHistoryItem* complete = card(write(e));
    TransFileStateList partial = files(3, 1000);
    // Files 1 and 2 are rewritten with state 8 and partial sizes of 710 and 0 bytes; file 0 stays
    // complete.
    partial.replace(TransFileState("1", partial.at(1).filePath(), "file1.bin", 1000, 710, 8));
    partial.replace(TransFileState("2", partial.at(2).filePath(), "file2.bin", 1000, 0, 8));
    e.files = partial;
    e.status = 259;
    const LoadHistoryItem* failed = card(write(e));

    auto totals = [](const LoadHistoryItem* row) {
        return row->core()->middleBar()->findChild<TotalFileInfo*>();
    };
    // The count and size labels hold rich text, so they are compared by their plain text.
    auto plain = [](const CustomPairNumLabel* label) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    };
    EXPECT_EQ(plain(totals(complete)->countLabel()), "3 Files");
    EXPECT_EQ(plain(totals(complete)->sizeLabel()), "2.50 MB");
    EXPECT_EQ(totals(complete)->height(), 15);
    // Files that ended failed do not count as begun.
    EXPECT_EQ(plain(totals(failed)->countLabel()), "1/3 Files");
    EXPECT_TRUE(totals(failed)->separatorLabel()->isHidden());
    auto* bar = qobject_cast<TotalProgress*>(failed->core()->middleBar()->contentWidget());
    ASSERT_NE(bar, nullptr);
    // 1710 of 3000 bytes.
    EXPECT_EQ(bar->bar()->text(), "57%");
    EXPECT_EQ(bar->bar()->value(), 57);
}

TEST_F(HistoryItemTest, TheFileListOpensFromThePictureAndGrowsFiveRowsAtATime)
{
    list.resize(600, 900);
    Entry e;
    e.files = files(12);
    LoadHistoryItem* row = card(write(e));
    HistoryFileStatList* rows = row->core()->fileList();
    // The rows are not built until the list is opened.
    EXPECT_FALSE(rows->isLoaded());

    list.show();
    // A release on the thumb opens the list with its first five rows, 172 pixels high.
    QTest::mouseRelease(row->core()->middleBar()->thumb(), Qt::LeftButton);
    EXPECT_EQ(rows->count(), 5);
    EXPECT_EQ(rows->height(), 172);
    // Each scroll to the bottom loads five more rows until all 12 are there, so the third round
    // still shows 12.
    for (int expected : {10, 12, 12}) {
        QScrollBar* scroll = rows->verticalScrollBar();
        // The scroll range stays 0 until layout has run, so the case waits for it before
        // scrolling.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > 0; }, 20000));
        scroll->setValue(scroll->maximum());
        EXPECT_EQ(rows->count(), expected);
        // A scroll bar emits valueChanged only on a change, so going back to the top lets the next
        // jump to the bottom count again.
        rows->verticalScrollBar()->setValue(0);
    }
    // Calling expand on an open card collapses its list.
    row->core()->expand();
    EXPECT_TRUE(rows->isCollapsed());

    e.files = {};
    LoadHistoryItem* empty = card(write(e));
    empty->core()->expand();
    // A card with no files opens to a list 0 pixels high.
    EXPECT_EQ(empty->core()->fileList()->height(), 0);
}

// What a list costs: every event any object receives, and every row size
// the list's layout asks its delegate for.
class WorkCounter : public QObject
{
public:
    // Swaps in a counting delegate and watches every event in the application until it is
    // destroyed.
    explicit WorkCounter(QAbstractItemView* view)
        : m_view(view), m_plain(view->itemDelegate()), m_sizes(m_count)
    {
        view->setItemDelegate(&m_sizes);
        qApp->installEventFilter(this);
    }
    ~WorkCounter() override
    {
        qApp->removeEventFilter(this);
        // The original delegate is put back only if the view still exists, so the view never keeps
        // a pointer to m_sizes after it is destroyed.
        if (m_view)
            m_view->setItemDelegate(m_plain);
    }

    qint64 count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++m_count;
        // Returning false lets every event through; the filter only counts.
        return false;
    }

private:
    class SizeQueries : public QStyledItemDelegate
    {
    public:
        explicit SizeQueries(qint64& count) : m_count(count) {}
        // Counts each size request and answers it as the plain styled delegate would.
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            ++m_count;
            return QStyledItemDelegate::sizeHint(option, index);
        }

    private:
        qint64& m_count;
    };

    qint64 m_count = 0;
    QPointer<QAbstractItemView> m_view;
    QAbstractItemDelegate* m_plain;
    // Declared last, so it is destroyed before the other members, after the destructor has
    // restored the original delegate.
    SizeQueries m_sizes;
};

TEST_F(HistoryItemTest, AHundredThousandFilesScrollAtOneCostPerWheelStepWithWidgetsOnlyInView)
{
    list.resize(600, 900);
    Entry e;
    e.files = files(100000);
    LoadHistoryItem* row = card(write(e));
    list.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    QTest::mouseRelease(row->core()->middleBar()->thumb(), Qt::LeftButton);
    HistoryFileStatList* rows = row->core()->fileList();
    // fileCount is the whole list, while count is the rows loaded so far.
    ASSERT_EQ(rows->fileCount(), 100000);

    // Every step reaches the end of what is loaded often enough to load the
    // next five rows, so the steps run over ever more rows.
    const WorkCounter work(rows);
    QWidget* viewport = rows->viewport();
    const QPoint at = viewport->rect().center();
    std::vector<qint64> costs;
    for (int step = 0; step < 1000; ++step) {
        const qint64 before = work.count();
        // One wheel notch down (delta -120), sent straight to the viewport at its centre.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        // Runs any work that the step deferred, so it is counted within that step.
        QCoreApplication::processEvents();
        costs.push_back(work.count() - before);
    }
    ASSERT_GT(rows->count(), 2000);
    const qint64 first = std::accumulate(costs.begin(), costs.begin() + 100, qint64(0));
    const qint64 last = std::accumulate(costs.end() - 100, costs.end(), qint64(0));
    // Over 1000 steps the loaded rows grow past 2000, yet the last hundred steps must cost less
    // than twice the first hundred, so the cost of a step does not grow with the number of loaded
    // rows.
    EXPECT_LT(last, 2 * first) << "first hundred steps " << first << ", last hundred " << last
                               << ", over " << rows->count() << " rows";

    int outOfView = 0;
    int inView = 0;
    for (int r = 0; r < rows->count(); ++r) {
        // A row counts as in view when its rectangle meets the viewport.
        const bool shown = rows->visualItemRect(rows->item(r)).intersects(viewport->rect());
        CustomItem* widget = rows->customItem(r);
        if (shown)
            inView += qobject_cast<FileStatItem*>(widget) && widget->isVisible();
        else
            outOfView += widget != nullptr;
    }
    EXPECT_EQ(outOfView, 0);
    EXPECT_GE(inView, 3);
    // However many rows are loaded, no more than ten file widgets exist at any time.
    EXPECT_LE(rows->findChildren<FileStatItem*>().size(), 10);
}

TEST_F(HistoryItemTest, DeletingHidesTheEntryOrOnlyTheRoomsShareLink)
{
    ScopedMessages messages;
    Entry plain;
    plain.time = Start;
    const int plainId = write(plain);
    Entry link;
    link.type = 1;
    // A share link has no peer; addRecvShareDev below is what ties it to the peer-pc room.
    link.peer.clear();
    link.time = Start + 60;
    link.key = QStringLiteral("654321");
    const int linkId = write(link);
    HistoryDao::instance()->addRecvShareDev(QStringLiteral("peer-pc"), link.key, at(Start + 60));
    Entry kept;
    kept.time = Start + 120;
    const int keptId = write(kept);

    // The room lists the three entries on its own, along with any date lines it adds.
    SlaveViewList room(QStringLiteral("peer-pc"), nullptr);
    // Looks a card up by its stored id, ignoring the date lines and any other items.
    auto rowOf = [&](int id) -> LoadHistoryItem* {
        for (CustomItem* r : room.customItems()) {
            auto* item = qobject_cast<LoadHistoryItem*>(r);
            if (item && item->historyId() == id)
                return item;
        }
        return nullptr;
    };
    ASSERT_TRUE(rowOf(plainId) && rowOf(linkId) && rowOf(keptId));

    // The answer "No" keeps the entry both in the database and on screen.
    messages.recorder().answers = {MessageRecorder::No};
    rowOf(keptId)->core()->topBar()->removePushed();
    EXPECT_TRUE(HistoryDao::instance()->historyById(keptId).isValid());
    EXPECT_NE(rowOf(keptId), nullptr);

    // Each question takes the next answer in order, so both removals below are confirmed.
    messages.recorder().answers = {MessageRecorder::Yes, MessageRecorder::Yes};
    rowOf(plainId)->core()->topBar()->removePushed();
    rowOf(linkId)->core()->topBar()->removePushed();
    // Three questions in all: the refused one and the two confirmed ones.
    ASSERT_EQ(messages.recorder().messages.size(), 3);
    EXPECT_EQ(messages.recorder().messages.at(1).text,
              "Are You Sure You Want To Delete This History?");
    EXPECT_EQ(rowOf(plainId), nullptr);
    EXPECT_EQ(rowOf(linkId), nullptr);
    EXPECT_FALSE(HistoryDao::instance()->historyById(plainId).isValid());
    // The link itself stays; only this room no longer lists it.
    EXPECT_TRUE(HistoryDao::instance()->historyById(linkId).isValid());
    // The room's query now returns only the kept entry, because the link was unlisted from this
    // room.
    const QList<HistoryInfo> page =
        HistoryDao::instance()->devicePage(QStringLiteral("peer-pc"), at(Start + 3600), 10);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page.first().id(), keptId);
    // The date lines follow on the next turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return room.count() == 2; }, 20000));
}

TEST_F(HistoryItemTest, APushedKeyIsDeletedWithItsEntryOnlyWhileTheOtherPartyHasNotTakenIt)
{
    Entry pushed;
    pushed.type = 3;
    pushed.key = QStringLiteral("777001");
    // One hour after the clock set by SetUp, so the first three keys are still valid.
    pushed.expire = Start + 7200;
    LoadHistoryItem* pending = card(write(pushed));
    pushed.key = QStringLiteral("777002");
    const int takenId = write(pushed);
    // This key is marked as taken before its card exists, so the card reads it from storage.
    HistoryDao::instance()->setReceivedByKey(pushed.key, true, at(Start + 3600));
    LoadHistoryItem* taken = card(takenId);
    pushed.key = QStringLiteral("777003");
    LoadHistoryItem* takenWhileShown = card(write(pushed));
    pushed.key = QStringLiteral("777004");
    // Before the clock, so this key has already expired when its card is built.
    pushed.expire = Start + 60;
    LoadHistoryItem* expired = card(write(pushed));

    // The receipt arrives while the card is shown, so the card must update itself.
    emit RecptKeyListener::instance()->sendSigRecvDoneKey(QStringLiteral("777003"));
    const QString keepKey =
        "Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It.";
    const QString plain = "Are You Sure You Want To Delete This History?";
    // Only the key that is still pending and not expired gets the warning that the other party
    // will lose it.
    EXPECT_EQ(pending->core()->topBar()->deleteQuestion(), keepKey);
    EXPECT_EQ(taken->core()->topBar()->deleteQuestion(), plain);
    EXPECT_EQ(takenWhileShown->core()->topBar()->deleteQuestion(), plain);
    EXPECT_EQ(expired->core()->topBar()->deleteQuestion(), plain);
    auto* receipt = takenWhileShown->core()->bottomBar()->receivedBar();
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->stateText(), "Received");
    EXPECT_EQ(pending->core()->bottomBar()->receivedBar()->stateText(), "Not Yet Received");
    // Once the key runs out while the card is shown, its receipt state becomes unknown.
    pending->core()->bottomBar()->receivedBar()->expired();
    EXPECT_EQ(pending->core()->bottomBar()->receivedBar()->stateText(), "Unknown");
    EXPECT_EQ(expired->core()->bottomBar()->receivedBar()->stateText(), "Unknown");
}

TEST_F(HistoryItemTest, OpenFolderOpensTheStoredFolderAsALocalUrl)
{
    ScopedMessages messages;
    WidgetTest::ScopedLauncher launcher;
    // '#', '?' and '%' mean something inside a URL, so the folder name tests that the path
    // survives as a local file URL.
    const QString odd = folder() + QStringLiteral("/in #1 ?100%");
    ASSERT_TRUE(QDir().mkpath(odd));
    GlobalConfig::instance()->setRecvPath(odd);
    Entry e;
    e.type = 2;
    e.key = QStringLiteral("123456");
    LoadHistoryItem* row = card(write(e));
    // Type 2 entries carry ParamDownload, so the card opens the receive folder set just above.
    row->core()->bottomBar()->openFolderPushed();
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_EQ(launcher.opened().first(), QUrl::fromLocalFile(odd));
    // The round trip must give back the exact path, with no part of it read as a fragment or a
    // query.
    EXPECT_EQ(launcher.opened().first().toLocalFile(), odd);

    ASSERT_TRUE(QDir(odd).removeRecursively());
    // Once the folder is gone nothing is opened, and a single message explains why.
    row->core()->bottomBar()->openFolderPushed();
    EXPECT_EQ(launcher.opened().size(), 1);
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text, "Folder Does Not Exist");
}

TEST_F(HistoryItemTest, AResendThatCannotStartSaysWhyAndStaysIdle)
{
    ScopedMessages messages;
    struct Case
    {
        int type;
        bool filesExist;
        int fileCount;
        QString key;
        const char* message;
    };
    // Each case has one thing that stops a resend: no files, files that are missing on disk, or no
    // key.
    const Case cases[] = {
        {3, true, 0, "111111", "No File Information To Resend"},
        {1, false, 2, "111111",
         "The Action Can't Be Completed Because The Files Are Deleted Or Changed."},
        {3, true, 2, "", "No Key To Resume"},
        {4, true, 2, "", "No key to resume"},
    };
    for (const Case& c : cases) {
        messages.recorder().messages.clear();
        Entry e;
        e.type = c.type;
        e.status = 259;
        e.key = c.key;
        // A placeholder key lets the fixture set the expiry it sets only with a key; the stored
        // key is blanked right after writing.
        if (c.key.isEmpty())
            e.key = QStringLiteral("000000");
        e.files = c.fileCount == 0 ? TransFileStateList()
                                   : (c.filesExist ? realFiles(c.fileCount) : files(c.fileCount));
        const int id = write(e);
        if (c.key.isEmpty())
            HistoryDatabase::instance()->update(
                QStringLiteral("UPDATE SEND24 SET KEY='' WHERE MAINID=?"), {id});
        ResumeBar* bar = card(id)->core()->bottomBar()->resumeBar();
        ASSERT_NE(bar, nullptr) << c.message;
        bar->resumePushed();
        ASSERT_EQ(messages.recorder().messages.size(), 1) << c.message;
        EXPECT_EQ(messages.recorder().messages.first().text, c.message);
        // A refused resend must leave the bar idle, so it can be pushed again.
        EXPECT_FALSE(bar->isBusy());
    }
}

TEST_F(HistoryItemTest, AClickOnAPaintedCommentLetsItsTextBeSelectedAndCopied)
{
    Entry e;
    e.type = 3;
    e.key = QStringLiteral("123456");
    e.comment = QStringLiteral("for the trip, see you");
    e.files = files(1, 1000);
    LoadHistoryItem* row = card(write(e));
    list.resize(600, 400);
    list.show();
    QCoreApplication::processEvents();
    auto* comment = qobject_cast<CommentBar*>(row->core()->middleBar()->contentWidget());
    ASSERT_NE(comment, nullptr);
    // Painted: no text box until it is wanted.
    EXPECT_EQ(comment->textEdit(), nullptr);
    const QRect before = comment->geometry();
    const int rowHeight = row->height();

    // The click turns the comment into a read-only, focused text box that takes exactly the
    // comment's rectangle, so the row keeps its height.
    QTest::mouseClick(comment, Qt::LeftButton, {}, comment->rect().center());
    QPlainTextEdit* edit = comment->textEdit();
    ASSERT_NE(edit, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->toPlainText(), e.comment);
    // In the painted text's place: the card does not move.
    EXPECT_EQ(comment->geometry(), before);
    EXPECT_EQ(QRect(edit->mapTo(comment, QPoint()), edit->size()), comment->rect());
    EXPECT_EQ(row->height(), rowHeight);

    QApplication::clipboard()->clear();
    // Select all and copy must put the whole comment on the clipboard.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), e.comment);
    // Typing changes nothing: the text stays the peer's.
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(edit->toPlainText(), e.comment);
}

TEST_F(HistoryItemTest, AResendCancelledInTheCommentDialogStartsNothing)
{
    // A registered peer with a push id lets the resume open the comment dialog, which shows the
    // peer's name.
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    Entry e;
    e.type = 3;
    e.status = 259;
    e.key = QStringLiteral("424242");
    e.files = realFiles(2);
    LoadHistoryItem* row = card(write(e));
    ResumeBar* bar = row->core()->bottomBar()->resumeBar();
    QString shownName;
    whileModal<PushCommentWidget>(
        [&](PushCommentWidget* dialog) {
            shownName = dialog->nameLabel()->text();
            // Cancelling must leave neither the bar nor the card loading.
            dialog->cancelButton()->click();
        },
        [&] { bar->resumePushed(); });
    EXPECT_EQ(shownName, "Mina");
    EXPECT_FALSE(bar->isBusy());
    EXPECT_FALSE(row->core()->isLoading());
}

TEST_F(HistoryItemTest, ACardRemovedWhileItsCommentDialogIsOpenTakesTheDialogAndStartsNothing)
{
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    Entry e;
    e.type = 3;
    e.status = 259;
    e.key = QStringLiteral("424242");
    e.files = realFiles(1);
    LoadHistoryItem* row = card(write(e));
    // Guarded pointers show whether the bar and the dialog outlive the card's removal.
    const QPointer<ResumeBar> bar = row->core()->bottomBar()->resumeBar();
    QPointer<PushCommentWidget> shown;
    whileModal<PushCommentWidget>(
        [&](PushCommentWidget* dialog) {
            shown = dialog;
            // As when the entry goes from the room while the dialog is open.
            row->requestRemove();
        },
        [&] { bar->resumePushed(); });
    EXPECT_TRUE(bar.isNull());
    EXPECT_TRUE(shown.isNull());
    // No Sender was created, so nothing was sent.
    EXPECT_TRUE(SendInvoker::instance()->findChildren<Sender*>().isEmpty());
}

TEST_F(HistoryItemTest, TheCommentDialogKeepsTwoHundredCharactersAndADefault)
{
    {
        PushCommentWidget dialog(QStringLiteral("nobody"), nullptr);
        // An unknown device id shows "Unknown" as the name.
        EXPECT_EQ(dialog.nameLabel()->text(), "Unknown");
        const QByteArray dir = qgetenv("PARCELORA_SCREENSHOT_DIR");
        // A screenshot of the dialog is saved only when the variable names a folder.
        if (!dir.isEmpty())
            dialog.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/comment.png"));
        // Sending without typing anything uses the default comment, and the counter stays at
        // 0/200.
        dialog.sendButton()->click();
        EXPECT_TRUE(dialog.isAccepted());
        EXPECT_EQ(dialog.comment(), "Accept Now Or It Will Expire Soon!");
        EXPECT_EQ(dialog.counterLabel()->text(), "0/200");
    }
    {
        PushCommentWidget dialog(QStringLiteral("nobody"), nullptr);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.commentBox()->setFocus();
        EXPECT_TRUE(
            ParceloraTest::qWaitFor([&] { return dialog.commentBox()->toPlainText().isEmpty(); }));
        dialog.commentBox()->insertPlainText(QString(250, QLatin1Char('a')));
        // Of 250 typed characters only the first 200 are kept.
        EXPECT_EQ(dialog.commentBox()->toPlainText(), QString(200, QLatin1Char('a')));
        EXPECT_EQ(dialog.counterLabel()->text(), "200/200");
        // A paste into the middle loses what would run past the limit.
        dialog.commentBox()->clear();
        dialog.commentBox()->insertPlainText(QStringLiteral("head tail"));
        QTextCursor cursor = dialog.commentBox()->textCursor();
        cursor.setPosition(5);
        dialog.commentBox()->setTextCursor(cursor);
        dialog.commentBox()->insertPlainText(QString(300, QLatin1Char('x')));
        // "head tail" is 9 characters, so only 191 of the 300 pasted ones fit, and they stay
        // between the two words.
        EXPECT_EQ(dialog.commentBox()->toPlainText(),
                  QStringLiteral("head ") + QString(191, QLatin1Char('x')) + "tail");
        // Emptied and left: the default is back.
        dialog.commentBox()->clear();
        dialog.cancelButton()->setFocus();
        // Once the box is left empty and loses focus, it fills with the default text again.
        EXPECT_TRUE(ParceloraTest::qWaitFor([&] {
            return dialog.commentBox()->toPlainText() == "Accept Now Or It Will Expire Soon!";
        }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Escape does not close the dialog; only Send does.
        EXPECT_TRUE(dialog.isVisible());
        dialog.sendButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.comment(), "Accept Now Or It Will Expire Soon!");
    }
}

TEST(ResumeBarText, ExpiryTextsCountHoursThenWholeDays)
{
    // Below a day the text counts hours and whole minutes, so 86399 seconds shows 23h 59m. From a
    // day on it counts days: a day and a half still shows 1, one second more shows 2, and zero or
    // less is "Expired".
    const std::pair<int, const char*> cases[] = {
        {43200, "Exp.12h 0m"},
        {86399, "Exp.23h 59m"},
        {86400, "Exp.1Days"},
        {86400 + 43200, "Exp.1Days"},
        {86400 + 43201, "Exp.2Days"},
        {0, "Expired"},
        {-30, "Expired"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ResumeBar::expiryText(seconds), text) << seconds;
}

} // namespace
