/*
 * Checks the main window in the program's application object: the order in which it asks its
 * panels for widgets and starts them, its size and place, its dim effect, and what closing does
 * with and without a running transfer. RecordingPanels writes each request into the fixture's
 * panelCalls list, and the tests compare that list. runningReceive builds a receive whose card
 * comes from the probe host, so a test can watch that card being canceled and removed. Closing
 * goes through the safe closer, whose delays SetUp shortens, and a finished transfer is checked as
 * an entry in the history. The tray's icon and menu come last.
 */
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "AppDelays.h"
#include "DimEffect.h"
#include "GlobalConfig.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "MainPanels.h"
#include "MainWidget.h"
#include "QtWaits.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "SafeAppCloser.h"
#include "SqliteLock.h"
#include "TrayCreator.h"

#include <velkaro/runtime/BaseTask.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// The main window with its panels, its close paths and the safe closer, in
// the program's application object against the service double and a real
// history file.

namespace {

using namespace FlowTest;

// Panels that record what the window asks of them.
class RecordingPanels : public MainPanels
{
public:
    // Keeps the fixture's list by pointer, so the list must outlive the panels.
    explicit RecordingPanels(QStringList* calls) : m_calls(calls) {}

    // The labels are parented to the window, so deleting the window removes them too, and the
    // QPointer fields then read null.
    QWidget* deviceList(QWidget* window) override
    {
        m_calls->append("deviceList");
        devices = new QLabel("devices", window);
        return devices;
    }
    QWidget* rooms(QWidget* window) override
    {
        m_calls->append("rooms");
        roomsPanel = new QLabel("rooms", window);
        return roomsPanel;
    }
    void initDeviceList() override { m_calls->append("initDeviceList"); }
    void initRooms() override { m_calls->append("initRooms"); }
    void connectPanels() override { m_calls->append("connectPanels"); }
    void hideShareView() override { m_calls->append("hideShareView"); }
    // Deletes both labels; a label already gone is a null QPointer, and deleting null does
    // nothing.
    void deletePanels() override
    {
        m_calls->append("deletePanels");
        delete devices;
        delete roomsPanel;
    }

    QPointer<QLabel> devices;
    QPointer<QLabel> roomsPanel;

private:
    QStringList* m_calls;
};

class MainWindowTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        TransItemHost::install(&host);
        // Installed before any window exists, so the first MainWidget::instance() asks these
        // panels for its widgets.
        MainPanels::install(std::make_unique<RecordingPanels>(&panelCalls));
        // The closer's polling and its limit, shortened together.
        AppDelays::setDivisor(100);
    }
    void TearDown() override
    {
        MainWidget::deleteInstance();
        TrayCreator::deleteInstance();
        SafeAppCloser::deleteInstance();
        MainPanels::install(nullptr);
        // Put back to 1 so later fixtures run with the closer's normal delays.
        AppDelays::setDivisor(1);
        WidgetTest::deleteSingletons();
        FlowFixture::TearDown();
    }

    // The cast holds because SetUp, and each turn of the close test's loop, install a
    // RecordingPanels.
    RecordingPanels* panels() { return static_cast<RecordingPanels*>(MainPanels::current()); }

    // A receive from peer-pc whose card shows; its task is the test's: it
    // ends when the test says so, or never.
    Receiver* runningReceive()
    {
        // After these signals the receiver must have a card item; the probe host keeps that card
        // at the back of host.cards.
        Receiver* receiver = ReceiveInvoker::instance()->newReceiver("123456");
        receiver->recvSigTaskType(TransTaskType(TransTaskType::RecvDirect));
        receiver->recvSigPeerDevID("peer-pc");
        TransFileStateList files;
        files.append(TransFileState("1", "/far/a.txt", "a.txt", 10, 3, 3));
        receiver->recvSigFileStateList(files);
        EXPECT_NE(receiver->item(), nullptr);
        return receiver;
    }

    ProbeHost host;
    QStringList panelCalls;
    WidgetTest::ScopedMessages messages;
};

TEST_F(MainWindowTest, PlacesThePanelsAndStartsItsServicesInOrder)
{
    MainWidget* window = MainWidget::instance();
    EXPECT_EQ(MainWindowLink::mainWindow(), window);
    // The device list is filled once the window was painted.
    EXPECT_EQ(panelCalls, (QStringList{"deviceList", "rooms", "initRooms", "connectPanels"}));
    // The splitter holds exactly the two panel widgets, with the device list first and not
    // collapsible.
    ASSERT_EQ(window->splitter()->count(), 2);
    EXPECT_EQ(window->splitter()->widget(0), panels()->devices);
    EXPECT_EQ(window->splitter()->widget(1), panels()->roomsPanel);
    EXPECT_FALSE(window->splitter()->isCollapsible(0));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen at the minimum size. On a 1920 by 1080 screen, x is (1920 -
    // 840) / 2 = 540 and y is (1080 - 600) / 2 = 240.
    EXPECT_EQ(window->geometry(),
              QRect((screen.width() - 840) / 2, (screen.height() - 600) / 2, 840, 600));
    EXPECT_EQ(window->minimumSize(), QSize(840, 600));

    window->show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(window));
    // initDeviceList arrives only after the window was exposed; the extra processEvents then shows
    // it came only once.
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return panelCalls.contains("initDeviceList"); }));
    QApplication::processEvents();
    EXPECT_EQ(panelCalls.count("initDeviceList"), 1);
    EXPECT_FALSE(window->isDimmed());
    // While dimmed, the dim effect shows over the whole window rect.
    window->setDimmed(true);
    EXPECT_TRUE(window->dimEffect()->isVisible());
    EXPECT_EQ(window->dimEffect()->geometry(), window->rect());
    window->setDimmed(false);
    EXPECT_FALSE(window->isDimmed());

    // Moving the window puts the share-link popover away.
    panelCalls.clear();
    window->move(window->pos() + QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_TRUE(panelCalls.contains("hideShareView"));
}

TEST_F(MainWindowTest, AWindowThatStartsHiddenFillsItsDeviceListAtTheFirstTurnOfTheLoop)
{
    // Never shown: the device list is still filled, not at creation but once the event loop turns.
    MainWidget::instance();
    EXPECT_FALSE(panelCalls.contains("initDeviceList"));
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return panelCalls.contains("initDeviceList"); }));
    // Shown later, the window fills nothing twice.
    MainWidget::instance()->show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(MainWidget::instance()));
    QApplication::processEvents();
    EXPECT_EQ(panelCalls.count("initDeviceList"), 1);
}

TEST_F(MainWindowTest, CtrlWClosesWithoutTransfersAndTheServicesStop)
{
    MainWidget* window = MainWidget::instance();
    window->showAndActivate();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(window));
    // With no transfer, Ctrl+W asks nothing, hides the window and has the panels deleted, which
    // nulls the QPointer to the device label.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    EXPECT_TRUE(panelCalls.contains("deletePanels"));
    EXPECT_TRUE(panels()->devices.isNull());
}

TEST_F(MainWindowTest, ClosingWithARunningTransferAsksStopsItAndRecordsIt)
{
    struct Case
    {
        const char* name;
        // False leaves the end unreported, so the window must still go by the closer's limit,
        // which SetUp shortened.
        bool endsWhenStopped;
        // The card's picture is still being looked for when the end comes,
        // and stays so: the entry takes the picture found so far.
        bool pictureSearched;
    };
    for (const Case& c :
         {Case{"stops in time", true, false}, Case{"never tells its end", false, false},
          Case{"its picture is still looked for", true, true}}) {
        SCOPED_TRACE(c.name);
        MainWidget* window = MainWidget::instance();
        window->show();
        const int before = history().size();
        Receiver* receiver = runningReceive();
        // The probe card made for this receiver. Its picture and searching flag are set before any
        // close.
        ProbeCard* card = host.cards.back().get();
        card->picture = "so far";
        card->searching = c.pictureSearched;

        // "No" keeps the window and the transfer.
        messages.recorder().answers = {WidgetTest::MessageRecorder::No};
        // The answer list scripts the message box, so this close is answered No.
        window->close();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(SafeAppCloser::isTransferring());
        ASSERT_EQ(messages.recorder().messages.size(), 1);
        EXPECT_EQ(messages.recorder().messages[0].text,
                  "Are You Sure You Want To Cancel The Transfer?");
        EXPECT_EQ(history().size(), before);

        // "Yes" stops it; the window goes once it has stopped.
        messages.recorder().answers = {WidgetTest::MessageRecorder::Yes};
        // The task's end, as it arrives from a task that was stopped.
        if (c.endsWhenStopped)
            QTimer::singleShot(0, receiver, [receiver] {
                receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_CANCEL);
            });
        window->close();
        // Yes cancels the card and starts the closer; in every case the window must go within the
        // wait.
        EXPECT_TRUE(card->canceled);
        EXPECT_TRUE(SafeAppCloser::instance()->isClosing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 60000));
        // Two boxes in all: the one answered No and the one answered Yes.
        EXPECT_EQ(messages.recorder().messages.size(), 2);
        EXPECT_FALSE(SafeAppCloser::isTransferring());
        const QList<HistoryInfo> entries = history();
        // One new entry per case, from peer-pc, with the picture found so far, even while the
        // search goes on.
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.last().peerDev(), "peer-pc");
        EXPECT_EQ(entries.last().thumb(), "so far");
        EXPECT_TRUE(card->removed);

        // Each case ends with the window, closer and receive invoker deleted and new recording
        // panels installed, so the next case starts like the first.
        MainWidget::deleteInstance();
        SafeAppCloser::deleteInstance();
        ReceiveInvoker::deleteInstance();
        messages.recorder().messages.clear();
        MainPanels::install(std::make_unique<RecordingPanels>(&panelCalls));
    }
}

TEST_F(MainWindowTest, ClosingWhenATransferHasArrivedAndOnlyItsEntryWaitsAsksNothing)
{
    MainWidget* window = MainWidget::instance();
    window->show();
    Receiver* receiver = runningReceive();
    // Another program holds the history: the entry waits for it.
    auto lock = std::make_unique<ParceloraTest::SqliteLock>(
        HistoryDatabase::instance()->filePath().toStdString(), ParceloraTest::SqliteLock::Write);
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();
    // A successful end while the history is locked leaves its entry as a pending write, and the
    // closer still counts that as transferring.
    receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_SUCCESS);
    ASSERT_TRUE(HistoryWriteHelper::instance()->hasPendingWrites());
    EXPECT_TRUE(SafeAppCloser::isTransferring());

    // No question is asked for a pending write. The window still goes within the wait, while the
    // lock stays held until the test ends.
    window->close();
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 60000));
}

TEST_F(MainWindowTest, TheTrayIconKeepsItsMenuAndHidesTheWindowOnlyWhereATrayExists)
{
    // With the tray disabled, create() makes no icon.
    GlobalConfig::instance()->setEnableTray(false);
    TrayCreator::instance()->create();
    EXPECT_EQ(TrayCreator::instance()->trayIcon(), nullptr);

    GlobalConfig::instance()->setEnableTray(true);
    TrayCreator::instance()->create();
    QPointer<QSystemTrayIcon> first = TrayCreator::instance()->trayIcon();
    ASSERT_NE(first, nullptr);
    QMenu* menu = TrayCreator::instance()->trayMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Open", "Close"}));
    EXPECT_EQ(menu->title(), "Menu");

    // A second create() replaces the icon and deletes the first, yet keeps the same menu and
    // attaches it to the new icon.
    TrayCreator::instance()->create();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(TrayCreator::instance()->trayIcon(), nullptr);
    EXPECT_EQ(TrayCreator::instance()->trayMenu(), menu);
    EXPECT_EQ(TrayCreator::instance()->trayIcon()->contextMenu(), menu);

    // The offscreen desktop has no tray: closing the window ends it instead
    // of hiding it where nobody could find it.
    EXPECT_EQ(TrayCreator::instance()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    MainWidget* window = MainWidget::instance();
    // "Open" brings the window.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(panelCalls.contains("deletePanels"));

    // destroyTrayIcon removes the icon only; the menu object stays the same.
    TrayCreator::instance()->destroyTrayIcon();
    EXPECT_EQ(TrayCreator::instance()->trayIcon(), nullptr);
    EXPECT_EQ(TrayCreator::instance()->trayMenu(), menu);
}

TEST_F(MainWindowTest, TheTraysCloseEndsTheProgramWithoutAQuestionWhenNothingRuns)
{
    MainWidget* window = MainWidget::instance();
    window->show();
    // Nothing runs, so closePushed starts the closer and hides the window without a box.
    TrayCreator::instance()->closePushed();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(SafeAppCloser::instance()->isClosing());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
}

} // namespace
