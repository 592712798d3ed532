/*
 * Tests the main window with DevicePanels installed as its panels. Transfer cards for a device go
 * to that device's room, and share-link uploads go to the shared-links popover. The home card's
 * buttons open dialogs parented to the window. ListShortcutManager sends the list keys to
 * whichever list was clicked last. One test covers the notice shown when the history refuses an
 * entry, and another turns a send by key into a share-link upload. SetUp installs the panels
 * before any test creates the window, and TearDown removes the windows and singletons before the
 * base fixture is torn down.
 */
#include "FlowFixture.h"
#include "WidgetTestSupport.h"

#include "BottomBarHistory.h"
#include "CustomButton.h"
#include "CustomPopUpWidget.h"
#include "DevicePanels.h"
#include "HistoryDao.h"
#include "HistoryInfo.h"
#include "ListShortcutManager.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "MainWidget.h"
#include "MasterDevItem.h"
#include "MasterHomeItem.h"
#include "MasterList.h"
#include "MasterWidget.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "ProgramHooks.h"
#include "QtWaits.h"
#include "ReceiveInvoker.h"
#include "ReceiveWidget.h"
#include "Receiver.h"
#include "SafeAppCloser.h"
#include "Send24Info.h"
#include "SendFileAdder.h"
#include "ShareLoadingWidget.h"
#include "ShareState.h"
#include "ShareView.h"
#include "SlaveDevView.h"
#include "SlaveViewList.h"
#include "SlaveWidget.h"
#include "TaskBase.h"
#include "TestEnvironment.h"
#include "TransTaskType.h"
#include "TransferItem.h"
#include "WaitRecverWidget.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

// The window with its real panels: where the flows' cards go, and what the
// home card's buttons open.

namespace {

using namespace FlowTest;

class DevicePanelsTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        // An earlier case closed the program: its dialogs must run again.
        WidgetTest::clearQuitRequest();
        // The panels are installed here, before any case calls MainWidget::instance().
        MainPanels::install(std::make_unique<DevicePanels>());
    }
    void TearDown() override
    {
        // Waiting and share-loading dialogs are top-level windows that a case can leave open, so
        // they are deleted here before the main window and the singletons.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<WaitRecverWidget*>(widget) ||
                qobject_cast<ShareLoadingWidget*>(widget))
                delete widget;
        }
        ProgramHooks::remove();
        MainWidget::deleteInstance();
        // The panels are uninstalled only after MainWidget is deleted, and the base fixture's
        // teardown runs last.
        MainPanels::install(nullptr);
        SafeAppCloser::deleteInstance();
        WidgetTest::deleteSingletons();
        FlowFixture::TearDown();
    }

protected:
    // A known device with count received entries, a minute apart, the
    // newest ten minutes ago less the rest; their keys count up from firstKey.
    static void addDeviceWithEntries(const QString& id, int count, int firstKey)
    {
        // For example, count 3 with firstKey 200000 writes the keys "200000", "200001" and
        // "200002", dated 600, 540 and 480 seconds ago.
        PeerDevDao::instance()->insertDevice(PeerDevInfo(id), 0);
        for (int i = 0; i < count; ++i) {
            TransFileStateList files;
            files.append(TransFileState("1", "/in/f.txt", "f.txt", 10, 10, 5));
            HistoryInfo entry(TransTaskType::RecvDirect, 0, files,
                              QDateTime::currentDateTime().addSecs(-600 + 60 * i),
                              Send24Info(QString::number(firstKey + i), QDateTime(), false));
            entry.setPeerDev(id);
            // A fatal assertion here only returns from this helper, so callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE to stop the test.
            ASSERT_NE(HistoryDao::instance()->writeHistory(entry), -1);
        }
    }

    // The device's shown room, once its first page of entries is in.
    static SlaveViewList* shownRoomRows(const QString& devId)
    {
        SlaveWidget::instance()->showRoom(devId);
        SlaveDevView* room = SlaveWidget::instance()->findRoom(devId);
        // Failures here are non-fatal and null is returned, so callers check HasFailure() before
        // using the result.
        if (!room) {
            ADD_FAILURE() << "no room";
            return nullptr;
        }
        // The wait ends once the list holds more than 4 rows.
        EXPECT_TRUE(ParceloraTest::qWaitFor(
            [&] { return room->isVisible() && room->list()->count() > 4; }));
        return room->list();
    }

    static MainWidget* showActiveWindow()
    {
        MainWidget* window = MainWidget::instance();
        window->resize(900, 640);
        window->show();
        // The window is made active and waited on because the tests send their key clicks to this
        // window.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(ParceloraTest::qWaitForWindowActive(window));
        return window;
    }
};

TEST_F(DevicePanelsTest, CardsOfShareLinksGoToThePopoverAndTheRestToTheRooms)
{
    PeerDevDao::instance()->insertDevice(PeerDevInfo("peer-pc"), 0);
    MainWidget* window = MainWidget::instance();
    window->show();
    // The splitter holds the master panel at index 0 and the slave panel at index 1.
    ASSERT_EQ(window->splitter()->widget(0), MasterWidget::instance());
    ASSERT_EQ(window->splitter()->widget(1), SlaveWidget::instance());
    TransItemHost* host = TransItemHost::current();
    ASSERT_NE(host, nullptr);

    TransFileStateList files;
    files.append(TransFileState("1", "/x/a.txt", "a.txt", 10, 0, 1));
    // A direct receive that names a peer goes to that peer's room.
    TransferItem* room = host->addTransTask(TransTaskType::RecvDirect, files, "peer-pc");
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(SlaveWidget::instance()->isDeviceTransferring("peer-pc"));
    // The popover may not exist yet, and if it does, it must not count this transfer.
    EXPECT_FALSE(ShareView::exists() && ShareView::instance()->isTransferring());

    // A share upload with no peer id goes to the popover, which is created for it.
    TransferItem* share = host->addTransTask(TransTaskType::SendUpload, files, QString());
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(ShareView::instance()->isTransferring());

    // Closing takes the panels with the window's services.
    SafeAppCloser::instance()->stopAllAndClose();
    // After closing, the window is hidden, the master panel and the popover are gone, and there is
    // no current item host.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(MasterWidget::exists());
    EXPECT_FALSE(ShareView::exists());
    EXPECT_EQ(TransItemHost::current(), nullptr);
}

TEST_F(DevicePanelsTest, TheHomeCardsReceiveOpensTheInputKeyDialogOverTheWindow)
{
    MainWidget* window = MainWidget::instance();
    window->show();
    QWidget* opened = nullptr;
    QWidget* parent = nullptr;
    QTimer poll;
    // recvPushed returns only once the dialog has gone, so the dialog is found and closed from
    // this 10 ms timer instead.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<ReceiveWidget*>(QApplication::activeModalWidget())) {
            opened = dialog;
            parent = dialog->parentWidget();
            dialog->close();
        }
    });
    poll.start(10);
    MasterHomeItem::instance()->recvPushed();
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(parent, window);
}

TEST_F(DevicePanelsTest, TheSharedLinksPopoverOpensWithItsTabOverTheHomeCardsButton)
{
    MainWidget* window = MainWidget::instance();
    window->resize(900, 640);
    window->show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(window));
    QWidget* button = MasterHomeItem::instance()->shareButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(ParceloraTest::qWaitFor(
        [] { return ShareView::exists() && ShareView::instance()->isVisible(); }));
    const ShareView* popover = ShareView::instance();
    // The popover's tab button sits exactly over the home card's share button, at the same global
    // position and the same size.
    EXPECT_EQ(popover->stateButton()->mapToGlobal(QPoint(0, 0)), button->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(popover->stateButton()->size(), button->size());
    // The popover is 13 pixels shorter than the window.
    EXPECT_EQ(popover->height(), window->height() - 13);

    // A click on the tab's button closes it again.
    QTest::mouseClick(ShareView::instance()->stateButton(), Qt::LeftButton);
    EXPECT_FALSE(ShareView::instance()->isVisible());
}

// The MAIN ids of the entries in the shared-links popover, top to bottom.
QList<int> shareEntryIds()
{
    QList<int> ids;
    for (CustomItem* row : ShareView::instance()->list()->customItems()) {
        if (auto* entry = qobject_cast<LoadHistoryItem*>(row))
            ids.append(entry->historyId());
    }
    return ids;
}

TEST_F(DevicePanelsTest, TheListKeysMoveInTheListThatWasClickedLast)
{
    // Three devices the service knows, each with a few received entries.
    for (const char* id : {"a-pc", "b-pc"}) {
        auto credential = std::make_shared<DeviceCredential>();
        // Each credential is kept in keepAlive so that it outlives this loop.
        keepAlive.push_back(credential);
        registerPeer(*credential, id);
    }
    const QStringList devices{"peer-pc", "a-pc", "b-pc"};
    for (const QString& id : devices)
        ASSERT_NO_FATAL_FAILURE(addDeviceWithEntries(id, 3, 200000));
    MainWidget* window = showActiveWindow();
    ASSERT_FALSE(HasFailure());
    MasterList* list = MasterWidget::instance()->list();
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] {
        return std::all_of(devices.begin(), devices.end(),
                           [&](const QString& id) { return list->findDevice(id) != nullptr; });
    }));
    // The display order of the devices is read back from the list rather than assumed.
    QStringList order;
    for (const MasterDevItem* item : list->deviceItems())
        order.append(item->devId());
    ASSERT_EQ(order.size(), 3) << order.join(",").toStdString();
    // No list has the focus yet: the keys move nothing, but the popover,
    // which is asked first, is made (and not shown).
    EXPECT_FALSE(ShareView::exists());
    // The popover is consulted before either list, which is why this first key click creates it.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_TRUE(list->selectedDevice().isEmpty());
    ASSERT_TRUE(ShareView::exists());
    EXPECT_FALSE(ShareView::instance()->isVisible());

    MasterDevItem* first = list->findDevice(order.at(0));
    // Clicking the first device selects it and gives the master list the keys.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_EQ(list->selectedDevice(), order.at(0));
    EXPECT_TRUE(ListShortcutManager::instance()->masterHasFocus());
    QTest::keyClick(window, Qt::Key_Down);
    // Starting from index 0, Down gives 1, End gives 2, and Up gives 1 again.
    EXPECT_EQ(list->selectedDevice(), order.at(1));
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(list->selectedDevice(), order.at(2));
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(list->selectedDevice(), order.at(1));

    // The selected device's room is shown; a click into it gives the keys to
    // its list, and the device list stays where it was.
    SlaveDevView* room = SlaveWidget::instance()->findRoom(order.at(1));
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(
        ParceloraTest::qWaitFor([&] { return room->isVisible() && room->list()->count() > 3; }));
    QTest::mouseClick(room->list()->viewport(), Qt::LeftButton, {},
                      room->list()->viewport()->rect().center());
    EXPECT_TRUE(ListShortcutManager::instance()->slaveHasFocus());
    EXPECT_FALSE(ListShortcutManager::instance()->masterHasFocus());
    SlaveViewList* rows = room->list();
    QTest::keyClick(window, Qt::Key_End);
    // End moves to the last row of the room.
    EXPECT_EQ(rows->currentRow(), rows->count() - 1);
    QTest::keyClick(window, Qt::Key_Home);
    // The top row is recorded rather than assumed to be 0, and it must be above the last row.
    const int top = rows->currentRow();
    EXPECT_LT(top, rows->count() - 1);
    // Home again stays on the top-most entry.
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_EQ(rows->currentRow(), top);
    // Moving through the room leaves the master list's selection unchanged.
    EXPECT_EQ(list->selectedDevice(), order.at(1));
}

TEST_F(DevicePanelsTest, TheRoomsKeysStillMoveItsListAfterACardsOwnButtonWasClicked)
{
    ASSERT_NO_FATAL_FAILURE(addDeviceWithEntries("peer-pc", 4, 300000));
    MainWidget* window = showActiveWindow();
    ASSERT_FALSE(HasFailure());
    SlaveViewList* rows = shownRoomRows("peer-pc");
    ASSERT_FALSE(HasFailure());

    // The bottom-most entry's "Open Folder" (no folder stored: it opens nothing).
    rows->scrollToBottom();
    LoadHistoryItem* newest = nullptr;
    for (CustomItem* row : rows->customItems()) {
        if (auto* entry = qobject_cast<LoadHistoryItem*>(row))
            newest = entry;
    }
    ASSERT_NE(newest, nullptr);
    // This button sits on the bottom bar of the newest card.
    CustomButton* openFolder = newest->core()->bottomBar()->openFolderButton();
    ASSERT_NE(openFolder, nullptr);
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return openFolder->isVisible(); }));
    WidgetTest::click(openFolder);
    // The click moves the focus onto the button, yet the room's list must keep the keys.
    ASSERT_EQ(QApplication::focusWidget(), openFolder);

    EXPECT_TRUE(ListShortcutManager::instance()->slaveHasFocus());
    int topEntry = 0;
    // The scan looks for the first row that is a LoadHistoryItem, because Home is expected to land
    // there and not on any row before it. It ends because the newest entry was found above.
    while (!qobject_cast<LoadHistoryItem*>(rows->customItem(topEntry)))
        ++topEntry;
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(rows->currentRow(), rows->count() - 1);
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_EQ(rows->currentRow(), topEntry);
}

TEST_F(DevicePanelsTest, TheRoomsKeysStayWithItsListWhenTheClickedCardScrollsOutOfView)
{
    ASSERT_NO_FATAL_FAILURE(addDeviceWithEntries("peer-pc", 10, 400000));
    MainWidget* window = showActiveWindow();
    ASSERT_FALSE(HasFailure());
    SlaveViewList* rows = shownRoomRows("peer-pc");
    ASSERT_FALSE(HasFailure());
    // Every entry paged in: more cards than fit.
    rows->loadPages(10);
    QScrollBar* bar = rows->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Rows come and go as the list pages at its top: cards are told by
    // themselves, not by their row.
    const auto rowOf = [rows](CustomItem* card) { return rows->customItems().indexOf(card); };
    const auto current = [rows] { return rows->customItem(rows->currentRow()); };

    // How the clicked card leaves the view, and the keys pressed after it.
    struct Case
    {
        const char* name;
        bool wheel;
        QList<Qt::Key> keys;
    };
    // In the first case End scrolls the clicked card away, and in the second the mouse wheel does;
    // each case then presses its own key sequence.
    for (const Case& c : {Case{"End", false, {Qt::Key_Up, Qt::Key_Home, Qt::Key_PageDown}},
                          Case{"wheel", true, {Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Home}}}) {
        SCOPED_TRACE(c.name);
        // A click on the room's background and Home: the top-most card.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(window, Qt::Key_Home);
        auto* top = qobject_cast<LoadHistoryItem*>(current());
        ASSERT_NE(top, nullptr);
        // Its "Open Folder" (no folder stored: it opens nothing) takes the focus.
        CustomButton* openFolder = top->core()->bottomBar()->openFolderButton();
        ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return openFolder->isVisible(); }));
        WidgetTest::click(openFolder);
        ASSERT_EQ(QApplication::focusWidget(), openFolder);
        // The scroll position is recorded so the test can show that the view later moved away from
        // the clicked card.
        const int shownAtTop = bar->value();

        if (c.wheel) {
            // Each event is one notch down (-120). The cap of 100 turns stops the loop even if the
            // bar never reaches its maximum.
            for (int turn = 0; turn < 100 && bar->value() < bar->maximum(); ++turn) {
                const QPointF at = rows->viewport()->rect().center();
                QWheelEvent wheel(at, rows->viewport()->mapToGlobal(at.toPoint()), QPoint(),
                                  QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QApplication::sendEvent(rows->viewport(), &wheel);
            }
        } else {
            QTest::keyClick(window, Qt::Key_End);
            EXPECT_EQ(rows->currentRow(), rows->count() - 1);
        }
        // Once the card is scrolled out, its button is hidden. The keys must still belong to the
        // room, even though the focused button can no longer be seen.
        ASSERT_FALSE(openFolder->isVisible());
        ASSERT_GT(bar->value(), shownAtTop);
        EXPECT_TRUE(ListShortcutManager::instance()->slaveHasFocus());

        for (Qt::Key key : c.keys) {
            SCOPED_TRACE(QKeySequence(key).toString().toStdString());
            CustomItem* before = current();
            // Each key is judged against the card that was current before it and the scroll
            // position before it.
            const int scrolled = bar->value();
            QTest::keyClick(window, key);
            if (key == Qt::Key_Home) {
                // Home returns to the card clicked at the start of the case and scrolls the view
                // back up.
                EXPECT_EQ(current(), top);
                EXPECT_LT(bar->value(), scrolled);
            } else if (key == Qt::Key_Up) {
                // Up must give a lower row than the card before it had, and any other key
                // (PageDown here) a higher one.
                EXPECT_LT(rows->currentRow(), rowOf(before));
            } else {
                EXPECT_GT(rows->currentRow(), rowOf(before));
            }
        }
    }
}

TEST_F(DevicePanelsTest, AnEntryTheHistoryRefusesIsToldOverTheWindowWhenTheDialogHasClosed)
{
    ASSERT_NO_FATAL_FAILURE(refuseNewEntries());
    // Pop-up messages shown during the case are recorded here so that they can be checked below.
    WidgetTest::ScopedMessages messages;
    MainWidget* window = showActiveWindow();
    ASSERT_FALSE(HasFailure());
    const QString key = peerSend("lost.bin", "bytes without an entry");

    // The key typed into the home card's Input Key dialog, which closes as
    // soon as the transfer begins (and is closed here when the key fails).
    QTimer type;
    bool typed = false;
    QObject::connect(&type, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ReceiveWidget*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->keyEdit()->isVisible())
            return;
        if (typed) {
            ADD_FAILURE() << dialog->errorLabel()->text().toStdString();
            dialog->close();
            return;
        }
        typed = true;
        dialog->keyEdit()->setText(key);
        QTest::keyClick(dialog->keyEdit(), Qt::Key_Return);
    });
    type.start(10);
    MasterHomeItem::instance()->recvPushed();
    // The timer is stopped only after recvPushed returns, so it cannot type into a later dialog.
    type.stop();
    // The receiver is looked up as a child of ReceiveInvoker.
    auto* receiver = ReceiveInvoker::instance()->findChild<Receiver*>();
    ASSERT_NE(receiver, nullptr);

    // The transfer ends; its card goes, and no entry takes its place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The transfer has ended when the receiver has no card, is not writing and its task
            // has stopped; the wait allows up to 60 seconds.
            return !receiver->item() && !receiver->isWriting() && !receiver->task()->isRunning();
        },
        60000));
    EXPECT_FALSE(SlaveWidget::instance()->isDeviceTransferring("peer-pc"));
    // The history stays empty, yet the file's bytes still reach the inbox.
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/lost.bin"), "bytes without an entry");
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return !messages.recorder().messages.isEmpty(); }));
    // Events are processed once more so that any second message would already be recorded before
    // the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    const WidgetTest::MessageRecorder::Message& told = messages.recorder().messages.first();
    EXPECT_EQ(told.text, "error writing transfer information");
    EXPECT_EQ(told.type, int(CustomPopUpWidget::Notice));
    // The notice is parented to the main window because the dialog has closed by then.
    EXPECT_EQ(told.parent, window);
}

// The one open top-level window of the type, or null.
template <typename Window> Window* openWindow()
{
    // If several visible windows of the type are open, the last one in topLevelWidgets() order is
    // returned.
    Window* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            found = window;
    }
    return found;
}

TEST_F(DevicePanelsTest, ShareLinkInTheWaitingDialogTurnsTheSendByKeyIntoAShareLinkUpload)
{
    ProgramHooks::install(nullptr);
    WidgetTest::ScopedMessages messages;
    MainWidget* window = MainWidget::instance();
    window->show();
    const std::string file = ownFile("notes.txt", "some notes");
    SendFileAdder::instance()->addFiles("*", QString::fromStdString(file));
    // A QPointer is used so the test can see the dialog being deleted further down.
    QPointer<WaitRecverWidget> waiting = openWindow<WaitRecverWidget>();
    ASSERT_FALSE(waiting.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting->key().isEmpty(); }, 60000));
    const std::string key = waiting->key().toStdString();
    // The sender waits on the service for somebody to take the key.
    ASSERT_TRUE(service->waitForTransfers(
        [&](const Json::Value& all) { return all["keys"][key]["channels"].isMember("primary"); }));

    // The dialog is moved to a known place so that the share-link dialog can be checked to open at
    // the same top-left corner.
    waiting->move(240, 120);
    const QPoint corner = waiting->mapToGlobal(QPoint(0, 0));
    QWidget* button = waiting->shareButton();
    const QPoint centre = button->rect().center();
    QCursor::setPos(button->mapToGlobal(centre));
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);

    // The share-link dialog takes the waiting dialog's place over the window.
    ShareLoadingWidget* sharing = openWindow<ShareLoadingWidget>();
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->parentWidget(), window);
    EXPECT_EQ(sharing->geometry().topLeft(), corner);
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return waiting.isNull(); }));

    // The send by key ends as canceled on the service, no receiver can join it...
    ASSERT_TRUE(service->waitForTransfers([&](const Json::Value& all) {
        const Json::Value channels = all["keys"][key]["channels"];
        for (const std::string& name : channels.getMemberNames()) {
            if (channels[name]["phase"].asString() != "canceled")
                return false;
        }
        return !channels.empty();
    }));
    // ...and a share link of the same file is uploaded in its stead.
    std::string link;
    ASSERT_TRUE(service->waitForTransfers([&](const Json::Value& all) {
        // Any key whose mode is "upload" is taken as the link, and if there are several, the last
        // one listed wins.
        for (const std::string& name : all["keys"].getMemberNames()) {
            if (all["keys"][name]["mode"].asString() == "upload")
                link = name;
        }
        return !link.empty();
    }));
    EXPECT_EQ(service->transfers()["keys"][link]["files"][0]["name"].asString(), "notes.txt");
    // Its card in the shared-links view gives way to its history entry.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return ShareView::exists() && shareEntryIds().size() == 1; }, 60000));
    EXPECT_FALSE(ShareView::instance()->isTransferring());
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history().first().send24Info().key().toStdString(), link);
    // The popover's only entry is the history entry written for the link's key.
    EXPECT_EQ(shareEntryIds().first(), history().first().id());
    // Every message recorded during the case fails the test.
    for (const auto& message : messages.recorder().messages)
        ADD_FAILURE() << message.text.toStdString();
}

} // namespace
