// The rooms panel and its paged room lists over a real history file.
#include "HistoryFixture.h"

#include "AppDelays.h"
#include "ChildProcess.h"
#include "CustomButton.h"
#include "DateLineItem.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "LoadHistoryItem.h"
#include "NotificationDao.h"
#include "NotificationInfo.h"
#include "NotificationItem.h"
#include "PeerDevDao.h"
#include "QtWaits.h"
#include "RecptKeyInfo.h"
#include "RoomTopBar.h"
#include "SendFileListUnit.h"
#include "SendFileWidget.h"
#include "SendTestSupport.h"
#include "SlaveDevView.h"
#include "SlaveDragBG.h"
#include "SlaveHomeView.h"
#include "SlaveViewList.h"
#include "SlaveWidget.h"
#include "SqliteLock.h"
#include "TransTaskItem.h"
#include "UnReadLineItem.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Builds on the history fixture with helpers that store notifications and render a room list as
// short row codes. Tests compare lists of those codes.
class RoomTest : public HistoryFixture
{
protected:
    void TearDown() override
    {
        // Send dialogs show up as top-level windows, so they are deleted here before the panel
        // singleton goes.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<SendFileWidget*>(w))
                delete w;
        }
        SlaveWidget::deleteInstance();
        HistoryFixture::TearDown();
    }

    // Stores a notification for peer at time and returns the id the DAO assigns. The key code is
    // the time's last six digits, zero-padded, so 12345678 gives "345678". The key expires one day
    // after time.
    static int addNotification(const QString& peer, qint64 time)
    {
        const RecptKeyInfo key(QStringLiteral("%1").arg(time % 1000000, 6, 10, QLatin1Char('0')),
                               QStringLiteral("Mina"), peer, at(time), at(time + 86400), 1, 300,
                               QStringLiteral("for you"), QByteArray());
        return NotificationDao::instance()->addNotification(NotificationInfo(key, at(time)));
    }

    // The rows as text: D a date line, U the unread line, H<id> a history
    // entry, N<id> a notification, T a running transfer.
    static QStringList rows(const SlaveViewList& list)
    {
        QStringList out;
        for (CustomItem* row : list.customItems()) {
            if (qobject_cast<DateLineItem*>(row))
                out << QStringLiteral("D");
            else if (qobject_cast<UnReadLineItem*>(row))
                out << QStringLiteral("U");
            else if (auto* h = qobject_cast<LoadHistoryItem*>(row))
                out << QStringLiteral("H%1").arg(h->historyId());
            else if (auto* n = qobject_cast<NotificationItem*>(row))
                out << QStringLiteral("N%1").arg(n->id());
            else if (qobject_cast<TransTaskItem*>(row))
                out << QStringLiteral("T");
            else
                out << QStringLiteral("?");
        }
        return out;
    }

    // These build the same codes rows() produces, so expected lists read like rows() output.
    static QString h(int id) { return QStringLiteral("H%1").arg(id); }
    static QString n(int id) { return QStringLiteral("N%1").arg(id); }

    // Initialises and sizes the panel singleton but does not show it. Each test shows it when it
    // needs to.
    static SlaveWidget* panel()
    {
        SlaveWidget* widget = SlaveWidget::instance();
        widget->init();
        widget->resize(640, 760);
        return widget;
    }
};

// With six entries, the list starts with a date line and the newest four. asyncLoad adds one more,
// and each loadPages(1) adds one until it returns 0, leaving a date line plus six entries: 7 rows.
TEST_F(RoomTest, ARoomShowsTheNewestEntriesOldestOnTopAndPagesOneMorePerScroll)
{
    QList<int> ids;
    for (int i = 0; i < 6; ++i) {
        Entry e;
        e.time = Start + i * 60;
        ids << write(e);
    }
    SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
    EXPECT_EQ(rows(list), (QStringList{"D", h(ids[2]), h(ids[3]), h(ids[4]), h(ids[5])}));

    list.asyncLoad();
    EXPECT_EQ(rows(list),
              (QStringList{"D", h(ids[1]), h(ids[2]), h(ids[3]), h(ids[4]), h(ids[5])}));
    EXPECT_EQ(list.loadPages(1), 1);
    EXPECT_EQ(list.loadPages(1), 0);
    EXPECT_EQ(rows(list).mid(0, 2), (QStringList{"D", h(ids[0])}));
    EXPECT_EQ(list.count(), 7);
}

TEST_F(RoomTest, EntriesSharingASecondAtAPageEdgeAreNeitherLostNorRepeated)
{
    // A device's own entries get distinct seconds, but share links it
    // received keep theirs: all of these fall on two seconds.
    QList<int> expected;
    // Three own entries at Start and three received share links at Start+1. The links have no peer
    // and reach peer-pc's room only through addRecvShareDev.
    for (int i = 0; i < 3; ++i) {
        Entry own;
        own.time = Start;
        expected << write(own);
        Entry link;
        link.type = 1;
        link.peer.clear();
        link.time = Start + 1;
        link.key = QStringLiteral("10000%1").arg(i);
        link.link = QStringLiteral("https://s.example/%1").arg(i);
        const int id = write(link);
        ASSERT_GE(HistoryDao::instance()->addRecvShareDev(QStringLiteral("peer-pc"), link.key,
                                                          at(Start + 10)),
                  0);
        expected << id;
    }
    // Another second's entries, so the first page ends inside a second.
    for (int i = 0; i < 2; ++i) {
        Entry link;
        link.type = 1;
        link.peer.clear();
        link.time = Start;
        link.key = QStringLiteral("20000%1").arg(i);
        expected << write(link);
        HistoryDao::instance()->addRecvShareDev(QStringLiteral("peer-pc"), link.key,
                                                at(Start + 10));
    }

    // For each page size the list is paged until nothing more comes. The shown entries must be in
    // ascending time order, and their sorted ids must equal the ids written, so a page edge inside
    // a shared second neither drops nor repeats an entry.
    for (int pageSize : {1, 2, 3}) {
        SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
        while (list.loadPages(pageSize) > 0) {
        }
        QList<int> shown;
        QDateTime previous;
        for (CustomItem* row : list.customItems()) {
            if (auto* item = qobject_cast<LoadHistoryItem*>(row)) {
                shown << item->historyId();
                EXPECT_TRUE(!previous.isValid() || previous <= item->time()) << pageSize;
                previous = item->time();
            }
        }
        QList<int> sortedShown = shown;
        std::sort(sortedShown.begin(), sortedShown.end());
        QList<int> sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(sortedShown, sortedExpected) << pageSize;
    }
}

TEST_F(RoomTest, NotificationsFillInBetweenTheEntriesByTime)
{
    // Entries at 10:00 and 12:00, notifications at 09:00, 11:00 and 13:00.
    const qint64 nine = Start - 3 * 3600;
    Entry e;
    e.time = nine + 3600;
    const int ten = write(e);
    e.time = nine + 3 * 3600;
    const int twelve = write(e);
    const int n9 = addNotification(QStringLiteral("peer-pc"), nine);
    const int n11 = addNotification(QStringLiteral("peer-pc"), nine + 2 * 3600);
    const int n13 = addNotification(QStringLiteral("peer-pc"), nine + 4 * 3600);
    // The clock is set to 14:00, after every entry and notification.
    setNow(nine + 5 * 3600);

    SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
    EXPECT_EQ(rows(list), (QStringList{"D", h(ten), n(n11), h(twelve), n(n13)}));
    list.asyncLoad();
    EXPECT_EQ(rows(list), (QStringList{"D", n(n9), h(ten), n(n11), h(twelve), n(n13)}));

    // A page that fills up takes every notification back to its oldest
    // entry, however many.
    for (int i = 0; i < 6; ++i)
        addNotification(QStringLiteral("other"), nine + 600 + i);
    SlaveViewList other(QStringLiteral("other"), nullptr);
    EXPECT_EQ(other.count(), 1 + 4);
}

TEST_F(RoomTest, ADeletedNotificationTakesItsDateLineAlong)
{
    // An entry on one day, a notification alone on the next.
    const qint64 dayBefore = Start - 86400;
    Entry e;
    e.time = dayBefore;
    const int entry = write(e);
    const int note = addNotification(QStringLiteral("peer-pc"), Start);
    setNow(Start + 600);

    SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
    list.resize(600, 800);
    list.show();
    // The list must be exposed for the mouse click below to reach the close button.
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    list.asyncLoad();
    // Whether anything counts as unread is not the point here.
    const auto dated = [&list] {
        QStringList shown = rows(list);
        shown.removeAll(QStringLiteral("U"));
        return shown;
    };
    ASSERT_EQ(dated(), (QStringList{"D", h(entry), "D", n(note)}));

    WidgetTest::ScopedMessages messages;
    messages.recorder().answers = {WidgetTest::MessageRecorder::Yes};
    auto* close = list.findChild<CustomButton*>(QStringLiteral("notificationClose"));
    ASSERT_NE(close, nullptr);
    const QPoint centre = close->rect().center();
    // The cursor is put over the button before clicking, as a real click would have it.
    QCursor::setPos(close->mapToGlobal(centre));
    QTest::mouseClick(close, Qt::LeftButton, {}, centre);
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(NotificationDao::instance()->count(), 0);
    // Row removal may come on a later event-loop turn, so this waits. The rows are printed on
    // failure.
    EXPECT_TRUE(ParceloraTest::qWaitFor([&] {
        return dated() == QStringList{"D", h(entry)};
    })) << rows(list).join(' ').toStdString();
}

// Ten entries a minute apart; the list starts with the newest four, ids[6] to ids[9].
TEST_F(RoomTest, KeysAndPushedReceiptsPageBackToOlderEntries)
{
    QList<int> ids;
    for (int i = 0; i < 10; ++i) {
        Entry e;
        e.time = Start + i * 60;
        ids << write(e);
    }
    SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
    list.resize(600, 400);
    // Up on the top-most entry brings one older entry in and stays on top.
    list.moveEnd();
    const int last = list.currentRow();
    list.moveUp();
    EXPECT_EQ(list.currentRow(), last - 1);
    list.moveHome();
    EXPECT_EQ(rows(list).at(list.currentRow()), h(ids[6]));
    // Moving up from the top row pages ids[5] in and leaves the current row on it, so the list
    // holds a date line plus five entries.
    list.moveUp();
    EXPECT_EQ(rows(list).at(list.currentRow()), h(ids[5]));
    EXPECT_EQ(list.count(), 1 + 5);

    // A receipt for the entry of minute 2 pages back until it is shown.
    list.loadUntil(at(Start + 2 * 60));
    EXPECT_EQ(rows(list).mid(0, 2), (QStringList{"D", h(ids[1])}));
    list.loadUntil(at(Start - 3600));
    EXPECT_EQ(rows(list).mid(0, 2), (QStringList{"D", h(ids[0])}));
}

TEST_F(RoomTest, TheUnreadLineMarksWhatArrivedSinceTheRoomWasLastShown)
{
    QList<int> ids;
    for (int i = 0; i < 3; ++i) {
        Entry e;
        e.time = Start + i * 60;
        ids << write(e);
    }
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    struct Case
    {
        qint64 exposed;
        QStringList expected;
    };
    // Never shown: right below the first date line; everything seen: none.
    const Case cases[] = {
        {0, {"D", "U", h(ids[0]), h(ids[1]), h(ids[2])}},
        {Start + 30, {"D", h(ids[0]), "U", h(ids[1]), h(ids[2])}},
        {Start + 600, {"D", h(ids[0]), h(ids[1]), h(ids[2])}},
    };
    for (const Case& c : cases) {
        PeerDevDao::instance()->setLastExposedTime(QStringLiteral("peer-pc"), at(c.exposed));
        SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
        list.show();
        EXPECT_EQ(rows(list), c.expected) << c.exposed;
    }
    // The shared-links list never shows one.
    SlaveViewList shared(QString(), nullptr);
    shared.show();
    EXPECT_FALSE(rows(shared).contains("U"));
}

// The live transfer row stays at the bottom under its own date line, and later entries are
// inserted above it by time. Adding an entry already shown, or an unknown id such as 9999, adds no
// row.
TEST_F(RoomTest, TheLiveRowsGoToTheBottomAndEntriesToTheirTime)
{
    Entry e;
    e.time = Start;
    const int first = write(e);
    SlaveViewList list(QStringLiteral("peer-pc"), nullptr);
    TransTaskItem* live = list.addTransTask(TransTaskType(0), files(1));
    ASSERT_NE(live, nullptr);
    e.time = Start + 60;
    const int second = write(e);
    list.addHistoryItem(second);
    list.addHistoryItem(second);
    list.addHistoryItem(9999);
    EXPECT_EQ(rows(list), (QStringList{"D", h(first), h(second), "D", "T"}));
    EXPECT_TRUE(list.isTransferring());
    EXPECT_EQ(list.lastItemTime(), live->time());

    // An older entry added live is not paged in a second time.
    SlaveViewList late(QStringLiteral("peer-pc"), nullptr);
    // The list is emptied, then the oldest entry is added live. Paging must then bring in only the
    // entry it lacks.
    late.clearHistory();
    late.addHistoryItem(first);
    while (late.loadPages(1) > 0) {
    }
    EXPECT_EQ(rows(late), (QStringList{"D", h(first), h(second)}));
}

// Rooms are made only when something addresses them. A notification makes a hidden room, while a
// transfer shows its room and selects its device. Removing a device leaves a hidden room's rows
// and takes the panel back to its home page when the room was visible.
TEST_F(RoomTest, ThePanelMakesRoomsAsTheyAreAddressedAndShowsOneAtATime)
{
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    SlaveWidget* rooms = panel();
    QSignalSpy added(rooms, &SlaveWidget::sendSigAddDev);
    QSignalSpy selected(rooms, &SlaveWidget::sendSigSelectedDev);
    rooms->show();
    EXPECT_EQ(rooms->currentPage(), rooms->homePage());

    // History for a device without a room makes none.
    Entry e;
    rooms->addHistoryItem(QStringLiteral("peer-pc"), write(e));
    EXPECT_TRUE(rooms->rooms().isEmpty());

    // A notification makes a hidden room; the page stays.
    const int note = addNotification(QStringLiteral("phone"), Start + 100);
    rooms->addNotification(QStringLiteral("phone"), note);
    ASSERT_EQ(rooms->rooms().size(), 1);
    EXPECT_TRUE(rooms->findRoom("phone")->isHidden());
    EXPECT_EQ(rooms->currentPage(), rooms->homePage());
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(rows(*rooms->findRoom("phone")->list()), (QStringList{"D", n(note)}));

    // A transfer shows its room and selects its device; a second one joins it.
    TransTaskItem* one = rooms->addTransTask(TransTaskType(3), files(1), "peer-pc");
    TransTaskItem* two = rooms->addTransTask(TransTaskType(3), files(2), "peer-pc");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(rooms->isCurrentRoom("peer-pc"));
    // Each of the two transfers emitted a selection.
    EXPECT_EQ(selected.count(), 2);
    // A transfer of type 1 is refused, with nullptr, while the two type-3 ones run on the device.
    EXPECT_EQ(rooms->addTransTask(TransTaskType(1), files(1), "peer-pc"), nullptr);
    EXPECT_TRUE(rooms->isDeviceTransferring("peer-pc"));
    EXPECT_FALSE(rooms->isDeviceTransferring("phone"));
    EXPECT_EQ(rooms->findRoom("peer-pc")->topBar()->title(), "Mina");
    EXPECT_GT(rooms->lastActivityTime("peer-pc"), at(Start));

    // Removing a device whose room is hidden leaves it; the visible one goes.
    rooms->recvSigRemovedDev("phone");
    EXPECT_EQ(rows(*rooms->findRoom("phone")->list()), (QStringList{"D", n(note)}));
    rooms->recvSigRemovedDev("peer-pc");
    EXPECT_EQ(rooms->currentPage(), rooms->homePage());
    // Running transfers and the unread line stay.
    EXPECT_EQ(rows(*rooms->findRoom("peer-pc")->list()), (QStringList{"U", "D", "T", "T"}));
}

// The own device and a device without push reject the drag and hide their send button. The
// push-capable device accepts, shows its drop overlay, and on drop opens a PushToDevice
// SendFileWidget listing both files.
TEST_F(RoomTest, FilesDroppedOnASendableRoomOpenTheSendToThatDevice)
{
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    addDevice(QStringLiteral("no-push"), QStringLiteral("Old"), false);
    addDevice(GlobalConfig::instance()->getDevId(), QStringLiteral("Me"), true);
    SlaveWidget* rooms = panel();
    rooms->show();
    const TransFileStateList dropped = realFiles(2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped.at(0).filePath()),
                  QUrl::fromLocalFile(dropped.at(1).filePath())});

    for (const QString& dev : QStringList{GlobalConfig::instance()->getDevId(), "no-push"}) {
        rooms->showRoom(dev);
        SlaveDevView* room = rooms->findRoom(dev);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(room, &enter);
        EXPECT_FALSE(enter.isAccepted()) << dev.toStdString();
        EXPECT_TRUE(room->dropOverlay()->isHidden());
        EXPECT_TRUE(room->sendButton()->isHidden());
    }

    rooms->showRoom("peer-pc");
    SlaveDevView* room = rooms->findRoom("peer-pc");
    EXPECT_FALSE(room->sendButton()->isHidden());
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(room, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(room->dropOverlay()->isVisible());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(room, &drop);
    EXPECT_TRUE(room->dropOverlay()->isHidden());

    SendFileWidget* dialog = nullptr;
    // If several send dialogs are open, the last top-level one found is taken.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<SendFileWidget*>(w))
            dialog = d;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->mode(), SendFileWidget::PushToDevice);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->listUnit()->count() == 2; }, 20000));

    // The send button opens the room's own dialog, once.
    room->sendPushed();
    SendFileWidget* own = room->sendDialog();
    room->sendPushed();
    EXPECT_EQ(room->sendDialog(), own);
    EXPECT_NE(own, dialog);
}

TEST_F(RoomTest, SpaceAfterSendStartedAPushOpensNoNewDialog)
{
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    // Calls that start a send are recorded here, so no transfer really starts.
    SendTest::ScopedStarter starter;
    SlaveWidget* rooms = panel();
    rooms->show();
    rooms->showRoom("peer-pc");
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(rooms));
    SlaveDevView* room = rooms->findRoom("peer-pc");

    WidgetTest::click(room->sendButton());
    QPointer<SendFileWidget> dialog = room->sendDialog();
    ASSERT_FALSE(dialog.isNull());
    const TransFileStateList chosen = realFiles(1);
    dialog->addFiles({chosen.at(0).filePath()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->listUnit()->count() == 1; }, 20000));
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(dialog));
    WidgetTest::click(dialog->sendButton());
    ASSERT_EQ(starter.starter().calls.size(), 1);
    EXPECT_EQ(starter.starter().calls.at(0).devId, "peer-pc");

    // The push begins: the dialog closes, and the window manager gives the
    // activation back to the window below.
    emit starter.starter().senders.at(0)->beginTrans();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(dialog.isNull());
    rooms->activateWindow();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(rooms));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // A space key on the focused widget after the push began must not reopen the send dialog or
    // start another send.
    QTest::keyClick(focused, Qt::Key_Space);

    EXPECT_EQ(room->sendDialog(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<SendFileWidget*>(w) && w->isVisible());
    EXPECT_EQ(starter.starter().calls.size(), 1);
    // The keys belong to the room that was clicked.
    EXPECT_TRUE(rooms->hasListFocus());
}

// Draws a room holding four history entries of different kinds plus a notification. The screenshot
// is saved only when PARCELORA_SCREENSHOT_DIR is set.
TEST_F(RoomTest, ARoomWithHistoryCardsDrawsThem)
{
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    GlobalConfig::instance()->setRecvPath(folder());
    const qint64 day = Start - 86400;
    Entry e;
    e.files = files(3, 2500000);
    e.time = day;
    e.comment = QStringLiteral("Holiday pictures for everyone");
    e.type = 3;
    e.key = QStringLiteral("482913");
    write(e);
    e.type = 5;
    e.time = day + 600;
    e.status = 258;
    e.key = QStringLiteral("551200");
    e.expire = Start + 7200;
    e.files = files(5, 1000000);
    TransFileStateList half = e.files;
    // Files 2 to 4 of the second entry are rewritten: file 2 has 400000 of 1000000 bytes moved,
    // and files 3 and 4 have none.
    for (int i = 2; i < 5; ++i)
        half.replace(TransFileState(half.at(i).id(), half.at(i).filePath(), half.at(i).fileName(),
                                    1000000, i == 2 ? 400000 : 0, 8));
    e.files = half;
    write(e);
    e = Entry();
    e.type = 2;
    e.time = Start + 60;
    e.files = files(1, 300);
    write(e);
    e = Entry();
    e.type = 0;
    e.time = Start + 120;
    e.files = files(2, 4096);
    write(e);
    addNotification(QStringLiteral("peer-pc"), Start + 180);

    SlaveWidget* rooms = panel();
    rooms->resize(640, 1300);
    rooms->show();
    rooms->showRoom("peer-pc");
    SlaveDevView* room = rooms->findRoom("peer-pc");
    // Lets pending layout run before the list scrolls to the bottom and the panel is grabbed.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    room->list()->scrollToBottom();
    const QImage shot = rooms->grab().toImage();
    const QByteArray dir = qgetenv("PARCELORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/room.png"));

    // The panel's grey around white cards, the title bar white.
    EXPECT_TRUE(WidgetTest::near(shot.pixelColor(3, 300), QColor(236, 236, 236), 8));
    EXPECT_TRUE(WidgetTest::near(shot.pixelColor(rooms->width() / 2, 5), Qt::white, 8));
    int cards = 0;
    for (CustomItem* row : room->list()->customItems())
        cards += qobject_cast<LoadHistoryItem*>(row) ? 1 : 0;
    // Four entries were written, so four history cards; the notification is a different row type
    // and is not counted.
    EXPECT_EQ(cards, 4);

    rooms->showRoom("nobody");
    const QImage home = rooms->grab().toImage();
    // Removing the device of a room that was just shown returns the panel to its home page.
    rooms->recvSigRemovedDev("nobody");
    const QImage welcome = rooms->grab().toImage();
    if (!dir.isEmpty())
        welcome.save(QString::fromLocal8Bit(dir) + QStringLiteral("/welcome.png"));
    EXPECT_EQ(rooms->currentPage(), rooms->homePage());
}

} // namespace

namespace {

using ParceloraTest::SqliteLock;

// The longest the window's thread went without running its timers, from
// its making on.
class TickGaps
{
public:
    // Ticks every 10 ms, and each tick records the time since the previous one. A gap well above
    // 10 ms means the thread was busy elsewhere.
    TickGaps()
    {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_last.restart()); });
        m_timer.start(10);
        m_last.start();
    }
    // Includes the time since the last tick, so a stall still going on when this is read counts
    // too.
    qint64 longestMs() const { return std::max(m_longest, m_last.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_longest = 0;
};

// Runs the lock test once for each SqliteLock kind.
class RoomUnderLockTest : public RoomTest, public ::testing::WithParamInterface<SqliteLock::Kind>
{
};

} // namespace

// Another program holds the file, which earlier versions left with a
// rollback journal, from before the start on: the window never waits it out,
// and what it could not read fills in once the lock goes.
TEST_P(RoomUnderLockTest, ARoomSwitchHoldsNoWindowAndTheRoomFillsInOnceTheLockGoes)
{
    addDevice(QStringLiteral("peer-pc"), QStringLiteral("Mina"), true);
    addDevice(QStringLiteral("phone"), QStringLiteral("Jun"), true);
    Entry e;
    const int id = write(e);
    // The path is taken before the database is closed, so the sqlite3 child process can change the
    // file's journal mode.
    const std::string file = HistoryDatabase::instance()->filePath().toStdString();
    HistoryDatabase::deleteInstance();
    ASSERT_EQ(
        ParceloraTest::ChildProcess::run("sqlite3", {file, "PRAGMA journal_mode=DELETE;"}).exitCode,
        0);
    // The lock is taken before the database is opened again, so the window meets it from the first
    // read on.
    auto lock = std::make_unique<SqliteLock>(file, GetParam());
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();

    // Started before init, so the database opening is included in the gaps.
    TickGaps gaps;
    HistoryDatabase::instance()->init(QString::fromStdString(file));
    SlaveWidget* rooms = panel();
    rooms->show();
    // Switching between two rooms while the file is locked.
    rooms->recvSigSelectedDev(QStringLiteral("phone"));
    rooms->recvSigSelectedDev(QStringLiteral("peer-pc"));
    // The lock lasts through a few retries, which run on the window's thread
    // too.
    QTest::qWait(3 * AppDelays::scaledMsecs(AppDelays::HistoryReadRetry));
    // Far more than the moment the window may wait, far less than the
    // driver's five seconds per statement.
    EXPECT_LT(gaps.longestMs(), 3000);

    // Once the lock goes, the room must show the entry it could not read and take the device's
    // title.
    lock.reset();
    SlaveDevView* room = rooms->findRoom(QStringLiteral("peer-pc"));
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(ParceloraTest::qWaitFor([&] { return rows(*room->list()).contains(h(id)); }))
        << rows(*room->list()).join(',').toStdString();
    EXPECT_TRUE(
        ParceloraTest::qWaitFor([&] { return room->topBar()->title() == QLatin1String("Mina"); }));
}

// Each instance is named by lockKindName of its lock kind.
INSTANTIATE_TEST_SUITE_P(Locks, RoomUnderLockTest,
                         ::testing::Values(SqliteLock::Write, SqliteLock::Read),
                         [](const ::testing::TestParamInfo<SqliteLock::Kind>& info) {
                             return std::string(ParceloraTest::lockKindName(info.param));
                         });
