// A room's history cards driving the real flows against the service double:
// a resumed receive becomes a live card and then a new entry, a paused link
// download resumes from what it holds, a deleted pending key is deleted on
// the service.
#include "FlowFixture.h"
#include "HistoryFixture.h"

#include "BottomBarHistory.h"
#include "BottomBarTransTask.h"
#include "CustomButton.h"
#include "FlowProbes.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "PushCommentWidget.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "RecptKeyListener.h"
#include "RecvFolderChecker.h"
#include "ResumeBar.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "SlaveDevView.h"
#include "SlaveStateProvider.h"
#include "SlaveViewList.h"
#include "SlaveWidget.h"
#include "TaskBase.h"
#include "TestEnvironment.h"
#include "TopBarHistory.h"
#include "TransItemHost.h"
#include "TransTaskCoreItem.h"
#include "TransTaskItem.h"
#include "WidgetTestSupport.h"

#include <QDateTime>
#include <velkaro/runtime/Delays.h>
#include <velkaro/runtime/Json.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// Runs a real SlaveWidget panel over the flow fixture's service double, with one known peer
// "peer-pc" titled Mina. Cards are found by scanning that peer's room list, so a card exists only
// once the room has made it.
class RoomFlowTest : public FlowTest::FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        // ensureDevice makes sure the device row exists before updateDevice fills in its details.
        PeerDevDao::instance()->ensureDevice("peer-pc", 0, false);
        PeerDevDao::instance()->updateDevice(
            PeerDevInfo("peer-pc", "Peer PC", "Mina", "Windows", true, QByteArray()));
        rooms = SlaveWidget::instance();
        rooms->init();
        rooms->resize(640, 760);
        rooms->show();
        // Installed only after the panel is initialised and shown, so transfers started by the
        // tests have this panel to put their live cards in.
        TransItemHost::install(rooms);
    }
    void TearDown() override
    {
        // Teardown deletes the panel and the flow-side singletons before the base fixture tears
        // down. WidgetTest::deleteSingletons runs last.
        SlaveWidget::deleteInstance();
        RecvFolderChecker::deleteInstance();
        RecptKeyListener::deleteInstance();
        SlaveStateProvider::deleteInstance();
        FlowFixture::TearDown();
        WidgetTest::deleteSingletons();
    }

    // Writes one history entry with the given type, status, cancel flag and key, plus a single
    // file photo.jpg in the inbox, and returns the new entry's id. If now is t, the entry is dated
    // t-600 and expires at t+3600, so it is ten minutes old and still valid for an hour.
    int writeEntry(int type, int status, bool userCanceled, const QString& key)
    {
        HistoryFixture::Entry e;
        e.type = type;
        e.status = status;
        e.userCanceled = userCanceled;
        const QDateTime now = QDateTime::currentDateTime();
        e.time = now.toSecsSinceEpoch() - 600;
        e.key = key;
        e.expire = now.toSecsSinceEpoch() + 3600;
        e.files.append(TransFileState("0", QString::fromStdString(inbox()) + "/photo.jpg",
                                      "photo.jpg", 13, 5, 8));
        return HistoryFixture::write(e);
    }

    // Returns the history card whose id matches, or nullptr if the peer's room does not exist yet
    // or holds no such card. The qobject_cast skips live transfers, date lines and other rows.
    LoadHistoryItem* cardOf(int id) const
    {
        const SlaveDevView* room = rooms->findRoom("peer-pc");
        for (CustomItem* row : room ? room->list()->customItems() : QList<CustomItem*>()) {
            auto* item = qobject_cast<LoadHistoryItem*>(row);
            if (item && item->historyId() == id)
                return item;
        }
        return nullptr;
    }

    // The live card of the device's running transfer, if any.
    TransTaskItem* liveCard() const
    {
        // A missing room yields an empty list, so the result is nullptr rather than a crash. Only
        // the first TransTaskItem is returned.
        const SlaveDevView* room = rooms->findRoom("peer-pc");
        for (CustomItem* row : room ? room->list()->customItems() : QList<CustomItem*>()) {
            if (auto* item = qobject_cast<TransTaskItem*>(row))
                return item;
        }
        return nullptr;
    }

    // Every flow wait gets the same 60-second limit. qWaitFor spins the event loop meanwhile, so
    // queued signals, timers and service replies all get to run.
    bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 60000);
    }

    SlaveWidget* rooms = nullptr;
};

// A stopped receive is resumed from its card's resume bar. The stopped entry must disappear and be
// replaced by a new, successful entry for the same key, and the file must arrive with the peer's
// bytes.
TEST_F(RoomFlowTest, AStoppedReceiveResumesFromItsCardIntoANewEntry)
{
    const QString key = peerSend("photo.jpg", "picture bytes");
    const int stopped = writeEntry(4, 258, true, key);
    rooms->showRoom("peer-pc");
    LoadHistoryItem* card = cardOf(stopped);
    ASSERT_NE(card, nullptr);
    ResumeBar* bar = card->core()->bottomBar()->resumeBar();
    ASSERT_NE(bar, nullptr);

    // Pressing twice while the first press is still busy must not start a second receive. The wait
    // below expects exactly two history rows.
    bar->resumePushed();
    bar->resumePushed();
    EXPECT_TRUE(bar->isBusy());
    // Once the transfer begins its live card takes the place of the entry.
    ASSERT_TRUE(waitFor([&] { return cardOf(stopped) == nullptr; }));
    // The stopped entry is deleted from the database, not only hidden from the room.
    EXPECT_FALSE(HistoryDao::instance()->historyById(stopped).isValid());
    ASSERT_TRUE(waitFor([&] {
        const QList<HistoryInfo> rows = history();
        return rows.size() == 2 && rows.last().result() == 0;
    }));
    const HistoryInfo resumed = history().last();
    EXPECT_EQ(resumed.peerDev(), "peer-pc");
    EXPECT_EQ(resumed.send24Info().key(), key);
    ASSERT_TRUE(waitFor([&] { return cardOf(resumed.id()) != nullptr; }));
    // The device counts as transferring only while the live card exists, so once the new entry's
    // card is back this must be false.
    EXPECT_FALSE(rooms->isDeviceTransferring("peer-pc"));
    QFile received(QString::fromStdString(inbox()) + "/photo.jpg");
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), "picture bytes");
}

// Uses a file of 1 MiB. The first relay GET is scripted to deliver only a quarter, 262144 bytes,
// and the third receive exchange is held, so the receiver is mid-transfer when the test pauses it.
// Resuming must fetch only the range from byte 262144 onward and leave the whole file assembled
// correctly.
TEST_F(RoomFlowTest, APausedLinkDownloadResumesFromItsCardMovingOnlyTheRest)
{
    // Letters that change from byte to byte, so a piece written at the wrong
    // place shows.
    std::string bytes(1 << 20, 'a');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    const QString key = peerShareLink({{"movie.bin", bytes}});
    // One stream, so the file comes in order from where the receiver stands.
    Json::Value oneStream(Json::objectValue);
    oneStream["parallel"] = false;
    service->setTransferPolicy(oneStream, key.toStdString());
    // The store's address of the file, where the peer's upload went.
    std::string relay;
    // rfind(prefix, 0) == 0 is a prefix test. If several uploads match, the last one wins.
    for (const Json::Value& r : service->requests()) {
        if (r["method"] == "PUT" && r["path"].asString().rfind("/transfer/ts1/relay/", 0) == 0)
            relay = r["path"].asString();
    }
    ASSERT_FALSE(relay.empty());
    // The first answer breaks off after a quarter of the file, as a dropped
    // connection leaves it; the receiver's next exchange, which would fetch
    // the rest, waits.
    const std::size_t moved = bytes.size() / 4;
    Json::Value cut(Json::objectValue);
    cut["raw_body"] = bytes.substr(0, moved);
    Json::Value cuts(Json::arrayValue);
    cuts.append(cut);
    service->script(relay, cuts, "GET");
    // Counted before the receiver starts, so the check below sees exactly one more request on the
    // relay: the receiver's cut GET.
    const std::size_t uploads = service->requests(relay).size();
    Json::Value pass(Json::objectValue);
    pass["pass"] = true;
    Json::Value wait = pass;
    wait["hold"] = true;
    // The first two exchanges pass through and the third is held, so the receiver sits waiting
    // after the cut.
    Json::Value exchanges(Json::arrayValue);
    exchanges.append(pass);
    exchanges.append(pass);
    exchanges.append(wait);
    service->script("/transfer/ts1/recv", exchanges);

    // The held exchange must outlast the pause however slow the machine is:
    // the client's time limit for it stays at its full length meanwhile.
    const int divisor = Velkaro::Delays::divisor();
    Velkaro::Delays::setDivisor(1);
    rooms->showRoom("peer-pc");
    FlowTest::UiRecorder ui;
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key);
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    // The third exchange arriving means the cut GET has already been served. That is why the relay
    // count can be checked right after.
    ASSERT_TRUE(service->waitForRequests("/transfer/ts1/recv", 3));
    ASSERT_EQ(service->requests(relay).size(), uploads + 1);
    // Waits until the live card reports bytes moved for its one file, so the pause happens
    // mid-transfer rather than before data flows.
    ASSERT_TRUE(waitFor([&] {
        TransTaskItem* card = liveCard();
        return card && card->fileStateList().count() == 1 &&
               card->fileStateList().at(0).transSize() > 0;
    }));

    // "Pause", and Yes to the question.
    WidgetTest::ScopedMessages messages;
    messages.recorder().answers.append(WidgetTest::MessageRecorder::Yes);
    WidgetTest::click(liveCard()->core()->bottomBar()->pauseButton());
    // Fails early with the UI calls printed if the receiver reports an error instead of ending.
    ASSERT_TRUE(waitFor([&] { return ui.calls.contains("end") || !ui.errorText().isEmpty(); }))
        << ui.calls.join(" | ").toStdString();
    // The held exchange is released only after the pause, so the receiver's task can finish and be
    // joined. The delay divisor is restored afterwards.
    service->releaseHeld("/transfer/ts1/recv");
    ASSERT_TRUE(waitFor([&] { return !receiver->task()->isRunning(); }));
    receiver->task()->join();
    Velkaro::Delays::setDivisor(divisor);
    // Only begin and end reached the UI, with no error in between.
    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    ASSERT_EQ(history().size(), 1);
    const HistoryInfo paused = history().first();
    EXPECT_EQ(paused.type(), 4);
    EXPECT_EQ(paused.result(), 3);
    const QString target = QString::fromStdString(inbox()) + "/movie.bin";
    EXPECT_FALSE(QFileInfo::exists(target));
    // The partial data waits in a side file next to the target. It holds exactly the quarter
    // moved, 262144 bytes, while the target itself does not exist yet.
    EXPECT_EQ(QFileInfo(target + ".parcelora").size(), qint64(moved));

    // The room makes the entry's card once it is in view.
    ResumeBar* bar = nullptr;
    ASSERT_TRUE(waitFor([&] {
        LoadHistoryItem* card = cardOf(paused.id());
        bar = card ? card->core()->bottomBar()->resumeBar() : nullptr;
        return bar && bar->button() && bar->button()->isVisible();
    }));
    // Relay requests are counted before the click, so the resume's own request can be singled out
    // below.
    const std::size_t before = service->requests(relay).size();
    WidgetTest::click(bar->button());
    // Also stops waiting if a second message box appears, so the assertion below reports that
    // box's text instead of timing out.
    ASSERT_TRUE(waitFor([&] {
        return messages.recorder().messages.size() > 1 ||
               (history().size() == 2 && !liveCard() && cardOf(history().last().id()));
    }));
    ASSERT_EQ(messages.recorder().messages.size(), 1)
        << messages.recorder().messages.last().text.toStdString();

    const HistoryInfo resumed = history().last();
    EXPECT_EQ(resumed.type(), 4);
    EXPECT_EQ(resumed.result(), 0);
    EXPECT_FALSE(HistoryDao::instance()->historyById(paused.id()).isValid());
    EXPECT_TRUE(ParceloraTest::readFile(target.toStdString()) == bytes);
    EXPECT_FALSE(QFileInfo::exists(target + ".parcelora"));
    // Only the rest moved: one request, from the length held.
    const Json::Value fetched = service->requests(relay);
    ASSERT_EQ(fetched.size(), before + 1);
    // With a quarter moved, the header must read "bytes=262144-", meaning only the rest is
    // fetched.
    EXPECT_EQ(fetched[Json::ArrayIndex(before)]["method"], "GET");
    EXPECT_EQ(fetched[Json::ArrayIndex(before)]["headers"]["range"].asString(),
              "bytes=" + std::to_string(moved) + "-");
}

// Deleting a pending pushed key from its card asks once for confirmation. Answering Yes removes
// the card and its entry straight away, and the service double must then receive the delete
// request for that key.
TEST_F(RoomFlowTest, DeletingAPendingPushedKeyDeletesTheKeyOnTheService)
{
    WidgetTest::ScopedMessages messages;
    const QString key = QString::fromStdString(createKey(peer));
    const int pending = writeEntry(3, 257, false, key);
    rooms->showRoom("peer-pc");
    LoadHistoryItem* card = cardOf(pending);
    ASSERT_NE(card, nullptr);

    messages.recorder().answers = {WidgetTest::MessageRecorder::Yes};
    card->core()->topBar()->removePushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text,
              "Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot "
              "Download It.");
    EXPECT_EQ(cardOf(pending), nullptr);
    EXPECT_FALSE(HistoryDao::instance()->historyById(pending).isValid());
    EXPECT_TRUE(service->waitForRequests("/api/v1/key/delete/" + key.toStdString(), 1));
}

// A push is stopped, then marked as failed directly in the database, and the room is reloaded so
// its card offers a resume bar. Resuming opens the comment dialog, which a zero-delay timer fills
// in and sends. The service must then see a second push of the same key carrying the new comment.
TEST_F(RoomFlowTest, AResendPushesTheSameKeyAgainWithTheWrittenComment)
{
    // A push that the user stopped before the other party took it.
    const std::string path = ownFile("notes.txt", "some notes");
    TransFileStateList files;
    files.append(TransFileState("0", QString::fromStdString(path), "notes.txt", 10, 0, 0));
    FlowTest::UiRecorder first;
    Sender* sender = SendInvoker::instance()->newSender("peer-pc", "first time", files, "");
    Sender::connectUi(sender, &first);
    sender->start();
    ASSERT_TRUE(waitFor([&] { return !first.calls.isEmpty(); }));
    ASSERT_TRUE(first.calls.first().startsWith("key ")) << first.calls.join(" | ").toStdString();
    // Drops the four characters "key ", so "key 123456" becomes "123456".
    const QString key = first.calls.first().mid(4);
    ASSERT_TRUE(service->waitForRequests("/api/v1/key/push/" + key.toStdString() + "/peer-pc", 1));
    rooms->stopAllTransfers();
    ASSERT_TRUE(waitFor([&] { return history().size() == 1; }));
    const HistoryInfo stopped = history().first();
    ASSERT_EQ(stopped.type(), 3);
    ASSERT_EQ(stopped.send24Info().key(), key);
    // As if the transfer behind the pushed key had failed.
    ASSERT_TRUE(
        HistoryDatabase::instance()->update("UPDATE MAIN SET RESULT=1 WHERE ID=?", {stopped.id()}));
    SlaveViewList* list = rooms->findRoom("peer-pc")->list();
    // The room's list is emptied and reloaded so the card is rebuilt from the updated row.
    list->clearHistory();
    list->loadPages(4);

    LoadHistoryItem* card = cardOf(stopped.id());
    ASSERT_NE(card, nullptr);
    ResumeBar* bar = card->core()->bottomBar()->resumeBar();
    ASSERT_NE(bar, nullptr);
    // Fires on the next event-loop turn, whether that turn comes from a dialog's own loop or from
    // the waits below. It acts on whichever PushCommentWidget is visible at that moment.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<PushCommentWidget*>(w); dialog && dialog->isVisible()) {
                dialog->commentBox()->setPlainText("once more, please");
                dialog->sendButton()->click();
            }
        }
    });
    WidgetTest::ScopedMessages messages;
    bar->resumePushed();
    // The comment dialog is the only question asked; no message box appears.
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    ASSERT_TRUE(bar->isBusy());
    const std::string pushPath = "/api/v1/key/push/" + key.toStdString() + "/peer-pc";
    // The flow needs the event loop: wait while it turns.
    ASSERT_TRUE(waitFor([&] { return service->requests(pushPath).size() == 2; }));
    const Json::Value pushes = service->requests(pushPath);
    Json::Value body;
    // The second push is the resend, so its body must carry the comment typed into the dialog.
    ASSERT_TRUE(Velkaro::jsonParse(pushes[1]["body"].asString(), body));
    EXPECT_EQ(body["comment"].asString(), "once more, please");
    // Stopping the resent push leaves a second history row.
    rooms->stopAllTransfers();
    ASSERT_TRUE(waitFor([&] { return history().size() == 2; }));
}

} // namespace
