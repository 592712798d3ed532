// The device list's entries, order, marks and menu under the offscreen
// platform, with a real database file and a rooms panel the case drives.
#include "MasterList.h"
#include "AppDelays.h"
#include "CustomButton.h"
#include "GlobalConfig.h"
#include "MasterDevItem.h"
#include "MasterHomeItem.h"
#include "MasterMenu.h"
#include "MasterTestSupport.h"
#include "PeerDevDao.h"
#include "QtWaits.h"
#include "SendFileWidget.h"
#include "TimeFormatProvider.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using namespace MasterTest;

// Saves a picture of the widget where PARCELORA_SNAPSHOT_DIR points, to look at.
void snapshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + "/" + name + ".png");
}

// Each case gets a fresh database, the rooms double installed, and a shown 320 by 700 list that
// the case fills through rebuild, appendMissing or addDevice.
class MasterListTest : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetTest::WidgetCase::SetUp();
        // The database and the rooms double are in place before the MasterList exists; the cases
        // rely on entries reading the device table and rooms.activity.
        openDatabase();
        RoomsPanelState::install(&rooms);
        list = std::make_unique<MasterList>(nullptr);
        list->resize(320, 700);
        // The list is shown because the lazy-content case needs real geometry: only entries inside
        // the 700-pixel height get their widgets.
        list->show();
    }

    void TearDown() override
    {
        // Send dialogs are top-level windows, so destroying the list leaves them open; deleting
        // them here keeps one case's dialog out of the next.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<SendFileWidget*>(window))
                delete window;
        }
        // The list is destroyed before closeAll and the base TearDown, the reverse of SetUp's
        // order.
        list.reset();
        closeAll();
        WidgetTest::WidgetCase::TearDown();
    }

    // findDevice gives null for an id that is not listed, which is why the badge case asserts
    // before using the result.
    MasterDevItem* entry(const QString& id) { return list->findDevice(id); }

    // The cases set activity, visibleRoom and transferring directly, then rebuild, add or refresh
    // so entries read the new values.
    FakeRooms rooms;
    std::unique_ptr<MasterList> list;
};

// Activity at(11) is newer than at(10), so among ordinary devices r3 comes before r1, and r2, with
// no activity, comes last.
TEST_F(MasterListTest, SectionsRunOwnRecentShareLinkNearbyEachInItsOrder)
{
    addDevice("r1", PeerDevDao::Ordinary);
    addDevice("r2", PeerDevDao::Ordinary);
    addDevice("r3", PeerDevDao::Ordinary);
    addDevice("s1", PeerDevDao::ShareLinkReceiver);
    PeerDevDao::instance()->setCreateTime("s1", QDateTime::currentDateTime());
    addDevice("n1", PeerDevDao::LeftOut);
    addDevice("o1", PeerDevDao::Ordinary);
    // s1's activity at(12) is the newest of all, yet the share-link section still follows the
    // recent one.
    rooms.activity = {{"r1", at(10)}, {"r3", at(11)}, {"s1", at(12)}, {"o1", at(9)}};

    DevInfoMyList own;
    own.append(DevInfoMy("o2", "", "", ""));
    own.append(DevInfoMy("o1", "", "", ""));
    // o1 is both an own device and a recent id; it appears once, in the own section, at the
    // position given by the own list.
    list->rebuild({"r1", "r2", "r3", "s1", "n1", "o1"}, own);
    // Own devices in the given order and listed once; recent by activity
    // with the one without activity last; the share-link receiver after
    // them although newer; the nearby device left out.
    EXPECT_EQ(ids(*list), QStringList({"o2", "o1", "r3", "r1", "r2", "s1"}));

    // r1 is already listed, so only n1 is appended, at the very end after the share-link section.
    list->appendMissing({"n1", "r1"});
    EXPECT_EQ(ids(*list), QStringList({"o2", "o1", "r3", "r1", "r2", "s1", "n1"}));

    // A single addition goes above entries of equal activity.
    addDevice("r4", PeerDevDao::Ordinary);
    // r4 ties with r1 at at(10), and a single addition is placed above the entry it ties with.
    rooms.activity.insert("r4", at(10));
    list->addDevice("r4", false);
    EXPECT_EQ(ids(*list), QStringList({"o2", "o1", "r3", "r4", "r1", "r2", "s1", "n1"}));

    // A rebuild keeps the given order among equal activities.
    list->selectDevice("r1");
    // r1 and r4 tie at at(10) and keep their given order behind r3; the own devices vanish because
    // the own list is empty, and the selection of r1 survives the rebuild.
    list->rebuild({"r1", "r4", "r3"}, DevInfoMyList());
    EXPECT_EQ(ids(*list), QStringList({"r3", "r1", "r4"}));
    EXPECT_EQ(list->selectedDevice(), "r1");

    // New activity moves an entry to the top of its section.
    rooms.activity.insert("r4", at(13));
    // reinsert re-sorts a single entry: r4's at(13) beats r3's at(11), and the selected entry
    // stays r1.
    list->reinsert("r4");
    EXPECT_EQ(ids(*list), QStringList({"r4", "r3", "r1"}));
    EXPECT_EQ(list->selectedDevice(), "r1");

    // The kind icon per kind: own, share-link and nearby each have one, and an ordinary recent
    // device has an empty path.
    const struct
    {
        const char* id;
        bool own;
        const char* icon;
    } marks[] = {{"o1", true, ":/resource/master/ic_my.png"},
                 {"s1", false, ":/resource/master/ic_link.png"},
                 {"n1", false, ":/resource/master/ic_local.png"},
                 {"r2", false, ""}};
    for (const auto& mark : marks) {
        SCOPED_TRACE(mark.id);
        // The own flag comes from the constructor argument; the other kinds follow from the device
        // table's type.
        MasterDevItem item(mark.id, mark.own, list.get());
        EXPECT_EQ(item.kindIconPath(), QString::fromLatin1(mark.icon));
    }
}

TEST_F(MasterListTest, ReloadKeepsTheEntriesOfDevicesThatStayAndShowsThemAnew)
{
    for (const char* id : {"a", "b", "c", "d", "o"})
        addDevice(id, PeerDevDao::Ordinary, QStringLiteral("%1 first").arg(id));
    addDevice("s", PeerDevDao::ShareLinkReceiver);
    PeerDevDao::instance()->setCreateTime("s", QDateTime::currentDateTime());
    // The share-link receiver s is created now, so it still counts as listed while it keeps that
    // type.
    rooms.activity = {{"a", at(16)}, {"b", at(15)}, {"c", at(14)},
                      {"d", at(13)}, {"o", at(5)},  {"s", at(12)}};
    DevInfoMyList own;
    own.append(DevInfoMy("o", "", "", ""));
    list->rebuild({"a", "b", "c", "d", "s"}, own);
    ASSERT_EQ(ids(*list), QStringList({"o", "a", "b", "c", "d", "s"}));
    // QPointer turns null when the entry is deleted, so the test can watch a's entry go without
    // holding a dangling pointer.
    const QPointer<MasterDevItem> gone = entry("a");
    // Raw pointers to b and s let the case check that the reload reuses the same objects.
    MasterDevItem* const b = entry("b");
    MasterDevItem* const s = entry("s");
    list->selectDevice("c");

    // Between the loads: a leaves, e comes first, d overtakes c, b is renamed,
    // c gets notifications, d a comment, s becomes an ordinary device and o
    // is no longer the account's.
    addDevice("e", PeerDevDao::Ordinary);
    rooms.activity.insert("e", at(20));
    rooms.activity.insert("d", at(14, 30));
    PeerDevDao::instance()->updateDevice(
        PeerDevInfo("b", "b-name", "b renamed", "android", false, QByteArray()));
    addNotifications("c", 2);
    PeerDevDao::instance()->setLastComment("d", "on my way");
    PeerDevDao::instance()->setType("s", PeerDevDao::Ordinary);
    // o is now passed as a recent id and has the oldest activity, at(5), so it lands last; the
    // expected order follows activity: e 20, b 15, d 14:30, c 14, s 12, o 5.
    list->rebuild({"b", "c", "d", "e", "s", "o"}, DevInfoMyList());

    EXPECT_EQ(ids(*list), QStringList({"e", "b", "d", "c", "s", "o"}));
    EXPECT_EQ(entry("b"), b);
    EXPECT_EQ(entry("s"), s);
    EXPECT_EQ(b->profileName(), "b renamed");
    // s turned Ordinary, so its reused entry is re-kinded to Recent and loses the link icon.
    EXPECT_EQ(s->kind(), int(MasterDevItem::Recent));
    EXPECT_TRUE(s->kindIconPath().isEmpty());
    EXPECT_FALSE(entry("o")->isOwn());
    EXPECT_TRUE(entry("o")->kindIconPath().isEmpty());
    EXPECT_EQ(entry("c")->badgeText(), "2");
    EXPECT_TRUE(entry("d")->isCommentShown());
    EXPECT_EQ(entry("d")->commentText(), "on my way");
    EXPECT_EQ(list->selectedDevice(), "c");
    // Exactly one entry may carry the selected mark after the reload, the one for c.
    int selected = 0;
    for (const MasterDevItem* item : list->deviceItems())
        selected += item->isSelectedMark() ? 1 : 0;
    EXPECT_EQ(selected, 1);

    // The entries that went are deleted once control returns to the loop.
    ASSERT_FALSE(gone.isNull());
    // Removed entries are deleted later rather than at once; flushing the DeferredDelete events
    // runs that deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // Device rows count from 1, so count() is one more than the six listed ids.
    EXPECT_EQ(list->count(), 7);
}

TEST_F(MasterListTest, EntriesMakeTheirWidgetsOnlyInViewYetAnswerForWhatTheyShow)
{
    QStringList all;
    for (int i = 0; i < 60; ++i) {
        // Ids are zero-padded to d00 through d59, and activity falls one second per index, so d00
        // is first and d59 last.
        const QString id = QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
        addDevice(id, PeerDevDao::Ordinary);
        rooms.activity.insert(id, at(10).addSecs(-i));
        all << id;
    }
    addNotifications("d59", 3);
    list->rebuild(all, DevInfoMyList());
    MasterDevItem* first = list->deviceItem(1);
    MasterDevItem* last = list->deviceItem(60);
    // Content is made after layout, so the case polls until the first entry has it; the sixtieth
    // is far below the view and has none.
    ASSERT_TRUE(ParceloraTest::qWaitFor([first] { return first->hasContent(); }));
    EXPECT_FALSE(last->hasContent());
    // Badge, count and time are answered from data even though the last entry has no widgets yet.
    EXPECT_TRUE(last->isBadgeShown());
    EXPECT_EQ(last->badgeText(), "3");
    EXPECT_EQ(last->timeText(), TimeFormatProvider::instance()->monthDayText(at(10).date()));

    list->scrollToBottom();
    ASSERT_TRUE(ParceloraTest::qWaitFor([last] { return last->hasContent(); }));
    snapshot(*list, "device-list-bottom");
}

TEST_F(MasterListTest, KeyboardMovesTheSelectionOverDeviceEntriesOnly)
{
    QStringList all;
    // Activity at(19) down to at(12) puts d1 on row 1 and d8 on row 8.
    for (int i = 1; i <= 8; ++i) {
        const QString id = QStringLiteral("d%1").arg(i);
        addDevice(id, PeerDevDao::Ordinary);
        rooms.activity.insert(id, at(20 - i));
        all << id;
    }
    list->rebuild(all, DevInfoMyList());

    const struct
    {
        const char* name;
        int startRow;
        // A pointer to a move method that returns the id it moved to, called through ->* on the
        // list.
        QString (MasterList::*move)();
        int expectedRow;
    } cases[] = {
        {"down without selection", 0, &MasterList::moveDown, 1},
        {"up from the first entry", 1, &MasterList::moveUp, 1},
        {"page up from row 3", 3, &MasterList::movePageUp, 1},
        {"page down from row 1", 1, &MasterList::movePageDown, 6},
        {"page down near the end", 6, &MasterList::movePageDown, 8},
        {"end", 2, &MasterList::moveEnd, 8},
        {"home", 5, &MasterList::moveHome, 1},
        {"down", 4, &MasterList::moveDown, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A start row of 0 means no selection, passed as an empty id.
        list->selectDevice(c.startRow > 0 ? list->deviceItem(c.startRow)->devId() : QString());
        const QString moved = (list.get()->*c.move)();
        // The moves clamp: up from row 1 stays on 1, page down from row 1 lands on 6, and from 6
        // it stops at 8.
        EXPECT_EQ(list->selectedRow(), c.expectedRow);
        EXPECT_EQ(moved, list->deviceItem(c.expectedRow)->devId());
        int selected = 0;
        for (const MasterDevItem* item : list->deviceItems())
            selected += item->isSelectedMark() ? 1 : 0;
        EXPECT_EQ(selected, 1);
    }
}

TEST_F(MasterListTest, UnreadBadgeOrExclamationByRoomAndHistory)
{
    const struct
    {
        const char* id;
        int unread;
        bool resumable;
        bool roomVisible;
        bool badge;
        const char* badgeText;
        bool exclamation;
    } cases[] = {
        {"seven", 7, false, false, true, "7", false},
        {"forty-two", 42, false, false, true, "42", false},
        {"many", 150, false, false, true, "+99", false},
        {"visible", 7, false, true, false, "", false},
        {"resumable", 0, true, false, false, "", true},
        {"visible-resumable", 3, true, true, false, "", true},
        {"quiet", 0, false, false, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        addDevice(c.id, PeerDevDao::Ordinary);
        addNotifications(c.id, c.unread);
        if (c.resumable)
            addResumable(c.id);
        // visibleRoom is set before addDevice because the entry reads it when it is built.
        rooms.visibleRoom = c.roomVisible ? QString::fromLatin1(c.id) : QString();
        list->addDevice(c.id, false);
        MasterDevItem* item = entry(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isBadgeShown(), c.badge);
        EXPECT_EQ(item->badgeText(), QString::fromLatin1(c.badgeText));
        EXPECT_EQ(item->isExclamationShown(), c.exclamation);
    }
    // A two-line comment and current activity on the quiet entry give the snapshot a comment and a
    // clock time to show.
    PeerDevDao::instance()->setLastComment("quiet", "See you at eight\nbring the files");
    rooms.activity.insert("quiet", QDateTime::currentDateTime());
    entry("quiet")->refresh();
    list->selectDevice("many");
    snapshot(*list, "device-marks");
}

TEST_F(MasterListTest, CommentTimeAndProgressFollowTheDevice)
{
    addDevice("peer", PeerDevDao::Ordinary, "Ann");
    // Both line-break forms, CRLF and LF, each become one space in the shown comment.
    PeerDevDao::instance()->setLastComment("peer", "first line\r\nsecond\nthird");
    const QDateTime today = QDateTime::currentDateTime();
    rooms.activity.insert("peer", today);
    rooms.transferring.insert("peer");
    list->addDevice("peer", false);
    MasterDevItem* item = entry("peer");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCommentShown());
    EXPECT_EQ(item->commentText(), "first line second third");
    // Activity from today shows a clock time; the older at(8) below shows a month and day.
    EXPECT_EQ(item->timeText(), TimeFormatProvider::instance()->timeText(today.time()));
    EXPECT_TRUE(item->isProgressShown());
    EXPECT_EQ(item->profileName(), "Ann");

    // Showing the room clears the comment; an older activity shows its date.
    rooms.visibleRoom = "peer";
    rooms.transferring.clear();
    rooms.activity.insert("peer", at(8));
    item->refresh();
    EXPECT_FALSE(item->isCommentShown());
    EXPECT_TRUE(PeerDevDao::instance()->lastComment("peer").isEmpty());
    EXPECT_EQ(item->timeText(), TimeFormatProvider::instance()->monthDayText(at(8).date()));
    EXPECT_FALSE(item->isProgressShown());
}

TEST_F(MasterListTest, StaleShareLinkReceiverLeavesTheListButAnOwnDeviceStays)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const char* id : {"stale", "fresh", "mine"}) {
        addDevice(id, PeerDevDao::ShareLinkReceiver);
        // fresh was created 60 seconds inside kShareLinkListedSecs, while stale and mine are one
        // second past it.
        PeerDevDao::instance()->setCreateTime(
            id, now.addSecs(QByteArray(id) == "fresh" ? -PeerDevDao::kShareLinkListedSecs + 60
                                                      : -PeerDevDao::kShareLinkListedSecs - 1));
    }
    DevInfoMyList own;
    own.append(DevInfoMy("mine", "", "", ""));
    // No recent ids, only the own list, so mine is listed as own before the share-link receivers
    // are appended.
    list->rebuild({}, own);
    list->appendMissing({"stale", "fresh"});
    // stale is dropped and hidden in the table, but mine stays listed and unhidden because it is
    // one of the account's devices.
    EXPECT_EQ(ids(*list), QStringList({"mine", "fresh"}));
    EXPECT_TRUE(PeerDevDao::instance()->isHidden("stale"));
    EXPECT_FALSE(PeerDevDao::instance()->isHidden("mine"));
}

TEST_F(MasterListTest, MenuOffersWhatTheDeviceAllows)
{
    // This machine's id is this-pc, so that entry offers only Remove even though it takes pushed
    // keys.
    GlobalConfig::instance()->setDevId("this-pc");
    addDevice("own-push", PeerDevDao::Ordinary, "", true);
    addDevice("own-plain", PeerDevDao::Ordinary);
    addDevice("nearby-push", PeerDevDao::LeftOut, "", true);
    addDevice("nearby-plain", PeerDevDao::LeftOut);
    addDevice("recent-push", PeerDevDao::Ordinary, "", true);
    addDevice("recent-plain", PeerDevDao::Ordinary);
    addDevice("this-pc", PeerDevDao::Ordinary, "", true);
    const struct
    {
        const char* id;
        bool own;
        bool transferRuns;
        int entries;
    } cases[] = {
        {"own-push", true, false, MasterMenu::SendFiles},
        {"own-plain", true, false, MasterMenu::None},
        {"nearby-push", false, false, MasterMenu::SendFiles},
        {"nearby-plain", false, false, MasterMenu::None},
        {"recent-push", false, false, MasterMenu::Both},
        {"recent-push", false, true, MasterMenu::SendFiles},
        {"recent-plain", false, true, MasterMenu::None},
        {"recent-plain", false, false, MasterMenu::Remove},
        {"this-pc", false, false, MasterMenu::Remove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.transferRuns ? " while a transfer runs" : ""));
        rooms.transferring.clear();
        if (c.transferRuns)
            rooms.transferring.insert("someone");
        MasterMenu menu(c.id, c.own, QPoint(10, 10), nullptr);
        EXPECT_EQ(menu.entries(), c.entries);
        EXPECT_EQ(menu.sendButton() != nullptr, (c.entries & MasterMenu::SendFiles) != 0);
        EXPECT_EQ(menu.removeButton() != nullptr, (c.entries & MasterMenu::Remove) != 0);
        // Two buttons make the menu 62 pixels tall; one button or none makes it 32.
        EXPECT_EQ(menu.height(), c.entries == MasterMenu::Both ? 62 : 32);
        menu.popup();
        // A menu with no entries does not appear when popped up.
        EXPECT_EQ(menu.isVisible(), c.entries != MasterMenu::None);
    }
}

TEST_F(MasterListTest, MenuClosesOnTheWheelOnlyAfterItsFirstSecond)
{
    // A divisor of 1000 shortens the app's delays so the wheel guard ends quickly; the last line
    // restores full delays.
    AppDelays::setDivisor(1000);
    addDevice("peer", PeerDevDao::Ordinary);
    MasterMenu menu("peer", false, QPoint(10, 10), nullptr);
    menu.popup();
    ASSERT_TRUE(menu.isVisible());
    // A wheel within the guard period is ignored, and the menu stays open.
    menu.recvWheel();
    EXPECT_TRUE(menu.isVisible());
    ASSERT_TRUE(ParceloraTest::qWaitFor([&menu] { return menu.closesOnWheel(); }));
    menu.recvWheel();
    EXPECT_FALSE(menu.isVisible());
    AppDelays::setDivisor(1);
}

TEST_F(MasterListTest, HomeCardOpensOneSendDialogAndAsksForTheKeyDialog)
{
    MasterHomeItem* card = MasterHomeItem::instance();
    QSignalSpy receive(card, SIGNAL(sigReceive()));
    // A second click on send opens no new dialog, so only one SendFileWidget exists.
    card->sendButton()->click();
    card->sendButton()->click();
    int dialogs = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<SendFileWidget*>(window)) {
            ++dialogs;
            EXPECT_EQ(dialog->mode(), SendFileWidget::SendByKey);
            EXPECT_TRUE(dialog->isVisible());
        }
    }
    EXPECT_EQ(dialogs, 1);
    card->sendDialog()->close();
    // Closing the dialog deletes it later; once the deferred delete runs, the card's sendDialog
    // pointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card->sendDialog(), nullptr);
    // The receive button only emits sigReceive, once per click, for a listener elsewhere to open
    // the key dialog.
    card->receiveButton()->click();
    EXPECT_EQ(receive.count(), 1);
}

} // namespace
