/*
 * Runs whole send and receive flows, from the start of a Sender or Receiver to the history entry,
 * against the service double with peer-pc on the other side. Each case connects a UiRecorder to
 * the flow and waits until the ui sees "end" or an error. It then settles the task so that queued
 * signals have arrived before it checks the ui's calls, the cards the ProbeHost made and the rows
 * in history. The cases cover a key send, key and link receives, unknown, expired and canceled
 * keys, share links, receives that end early and a history that refuses to write.
 */
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "CachePath.h"
#include "GlobalConfig.h"

#include "ParamUpload.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "TaskBase.h"
#include "TestEnvironment.h"
#include "transfer_Fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <filesystem>

// A send and a receive through Sender and Receiver against the service
// double, from the start of the task to exactly one history entry.

namespace {

using namespace FlowTest;

class FlowsTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        // Installed after the fixture's SetUp; FlowFixture::TearDown uninstalls it before this
        // host member is destroyed.
        TransItemHost::install(&host);
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        // A throwaway SignalRecorder lends its event-loop wait with the 60 second time-out.
        return SignalRecorder().waitFor(condition);
    }
    bool waitForEnd(const UiRecorder& ui)
    {
        // A flow ends either with "end" or with an "error ..." call; whichever comes first ends
        // the wait.
        return waitFor([&] {
            return ui.calls.contains("end") ||
                   std::any_of(ui.calls.begin(), ui.calls.end(),
                               [](const QString& c) { return c.startsWith("error "); });
        });
    }
    // The flow's task has ended and everything it emitted has arrived.
    void settle(TaskBase* task)
    {
        // Waits for the task to stop, joins it, then delivers events still posted, so signals from
        // the task's last moments reach the flow before any check.
        ASSERT_TRUE(waitFor([&] { return !task->isRunning(); }));
        task->join();
        QCoreApplication::sendPostedEvents();
    }

    TransFileStateList oneFile(const std::string& name, const std::string& bytes)
    {
        TransFileStateList files;
        const QString path = QString::fromStdString(ownFile(name, bytes));
        // Id "0", the size of the bytes, nothing transferred yet and state 0.
        files.append(TransFileState("0", path, QString::fromStdString(name), bytes.size(), 0, 0));
        return files;
    }

    ProbeHost host;
    UiRecorder ui;
};

TEST_F(FlowsTest, SendByKeyEndsInOneHistoryEntry)
{
    Sender* sender = SendInvoker::instance()->newSender(oneFile("sent.bin", "sent bytes"),
                                                        ParamUpload::ByKey, "");
    Sender::connectUi(sender, &ui);
    sender->start();
    // The key is the first thing the ui hears, before any receiver takes it.
    ASSERT_TRUE(waitFor([&] { return !ui.calls.isEmpty(); }));
    ASSERT_TRUE(ui.calls.first().startsWith("key ")) << ui.calls.join(" | ").toStdString();
    // "key " is four characters, so mid(4) leaves the key itself.
    const QString key = ui.calls.first().mid(4);

    std::string folder;
    // The peer receives while this device's sender waits; 257 is the finish code expected of a
    // whole transfer.
    EXPECT_EQ(peerReceive(key, &folder), 257);
    EXPECT_EQ(ParceloraTest::readFile(folder + "/sent.bin"), "sent bytes");
    ASSERT_TRUE(waitForEnd(ui));
    settle(sender->task());

    EXPECT_EQ(ui.calls, (QStringList{"key " + key, "begin", "end"}));
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_TRUE(host.cards[0]->removed);
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    // One card while the transfer ran, then one history call carrying the id of the stored row.
    EXPECT_EQ(host.calls,
              (QStringList{"card 0 peer-pc", QString("history 0 peer-pc %1").arg(rows[0].id())}));
    EXPECT_EQ(rows[0].type(), 0);
    EXPECT_EQ(rows[0].result(), 0);
    EXPECT_EQ(rows[0].peerDev(), "peer-pc");
    EXPECT_EQ(rows[0].send24Info().key(), key);
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).fileName(), "sent.bin");
    // "sent bytes" is 10 bytes, as both size and transferred size.
    EXPECT_EQ(filesOf(rows[0]).at(0).fileSize(), 10);
    EXPECT_EQ(filesOf(rows[0]).at(0).transSize(), 10);
    EXPECT_EQ(filesOf(rows[0]).at(0).state(), 5);
}

TEST_F(FlowsTest, ReceiveByKeyEndsInOneHistoryEntry)
{
    const QString key = peerSend("got.bin", "got these bytes");
    // The comment "thanks" is expected back in the entry.
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key, "thanks");
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    ASSERT_TRUE(waitForEnd(ui));
    settle(receiver->task());

    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/got.bin"), "got these bytes");
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].type(), 2);
    EXPECT_EQ(rows[0].result(), 0);
    EXPECT_EQ(rows[0].peerDev(), "peer-pc");
    EXPECT_EQ(rows[0].comment(), "thanks");
    EXPECT_EQ(rows[0].recvPath(), QString::fromStdString(inbox()));
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).fileName(), "got.bin");
    // "got these bytes" is 15 bytes.
    EXPECT_EQ(filesOf(rows[0]).at(0).fileSize(), 15);
    EXPECT_EQ(filesOf(rows[0]).at(0).state(), 5);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(QString::fromStdString(inbox())).entryList(QDir::Files), QStringList{"got.bin"});
}

// Where what arrives of files cut off cannot be kept for later, the window
// says so once, in the driver's words, and the receive goes on.
TEST_F(FlowsTest, AReceiveThatCannotBeResumedLaterSaysSoOnce)
{
    WidgetTest::ScopedMessages messages;
    const std::string partial = CachePath::instance()->getPath().toStdString() + "/partial";
    // A plain file at the cache's partial path leaves no room for a folder there; leftovers are
    // cleared first.
    std::filesystem::remove_all(partial);
    TransferTest::makeFile(partial, "not a folder");
    const QString key = peerSend("got.bin", "got these bytes");
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key, "");
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    ASSERT_TRUE(waitForEnd(ui));
    settle(receiver->task());

    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    // The message may be posted after the flow ends, so it is awaited; posted events are then
    // delivered so a second copy would also be counted.
    ASSERT_TRUE(waitFor([&] { return !messages.recorder().messages.isEmpty(); }));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_TRUE(messages.recorder().messages[0].text.startsWith(
        "A file cut off in this receive will start over next time: the notes on unfinished "
        "files cannot be kept in "))
        << messages.recorder().messages[0].text.toStdString();
}

TEST_F(FlowsTest, ALinkReceivedWholeOnceIsReceivedAgainIntoAnEmptyFolder)
{
    // 300 * 1024 = 307200 bytes, so the link carries a large file next to a small one.
    const std::string big(300 * 1024, 'b');
    const QString key = peerShareLink({{"notes.txt", "link words"}, {"big.bin", big}});
    // The same device takes the link twice: the second time into a folder
    // that holds nothing of it, so every byte has to come again.
    const std::vector<std::string> folders = {inbox(), makeFolder("empty")};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(folders[i]);
        // The receive folder is global configuration, set anew for each pass.
        GlobalConfig::instance()->setRecvPath(QString::fromStdString(folders[i]));
        // A fresh ui per pass, so each pass sees only its own calls.
        UiRecorder again;
        Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key);
        Receiver::connectUi(receiver, &again);
        receiver->start();
        ASSERT_TRUE(waitForEnd(again));
        settle(receiver->task());

        EXPECT_EQ(again.calls, (QStringList{"begin", "end"}));
        EXPECT_EQ(ParceloraTest::readFile(folders[i] + "/notes.txt"), "link words");
        // Compared with == inside EXPECT_TRUE, so a failure does not print the 307200-byte
        // strings.
        EXPECT_TRUE(ParceloraTest::readFile(folders[i] + "/big.bin") == big);
        // Only the two files, so nothing temporary is left in either folder.
        EXPECT_EQ(QDir(QString::fromStdString(folders[i])).entryList(QDir::Files, QDir::Name),
                  (QStringList{"big.bin", "notes.txt"}));
    }
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type(), 4);
        EXPECT_EQ(rows[i].result(), 0);
        // Rows come oldest first, so row i belongs to pass i.
        EXPECT_EQ(rows[i].recvPath(), QString::fromStdString(folders[i]));
    }
}

TEST_F(FlowsTest, AnUnknownKeyIsAnInvalidKeyWithoutHistory)
{
    // No key was created in this case before this receive.
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver("987654");
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    ASSERT_TRUE(waitForEnd(ui));
    // The error is the only call: no begin and no end.
    EXPECT_EQ(ui.calls, QStringList{"error Invalid Key"});
    EXPECT_TRUE(host.cards.empty());
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(FlowsTest, AKeyExpiringWithoutReceiverIsReportedWithoutHistory)
{
    Sender* sender =
        SendInvoker::instance()->newSender(oneFile("late.bin", "late"), ParamUpload::ByKey, "");
    Sender::connectUi(sender, &ui);
    sender->start();
    ASSERT_TRUE(waitFor([&] { return !ui.calls.isEmpty(); }));
    const QString key = ui.calls.first().mid(4);
    // The service double expires the key while the sender still waits for a receiver.
    service->expireKeys(key.toStdString());
    ASSERT_TRUE(waitForEnd(ui));
    EXPECT_EQ(ui.calls,
              (QStringList{"key " + key, QString("error The Key(%1) Has Expired").arg(key)}));
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(FlowsTest, ACancelBeforeAnybodyTookTheKeyIsCanceledWithoutHistory)
{
    Sender* sender =
        SendInvoker::instance()->newSender(oneFile("kept.bin", "kept"), ParamUpload::ByKey, "");
    Sender::connectUi(sender, &ui);
    sender->start();
    ASSERT_TRUE(waitFor([&] { return !ui.calls.isEmpty(); }));
    // The cancel comes after the key is shown and before any receiver takes it.
    sender->userCancel(true);
    ASSERT_TRUE(waitForEnd(ui));
    EXPECT_EQ(ui.calls.last(), "error Canceled");
    EXPECT_TRUE(sender->isUserCanceled());
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(FlowsTest, AShareKeySwitchesToTheLinkSharingDownloadKeepingTheComment)
{
    const QString key = makeLink("shared.txt", "shared words");
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key, "from the cloud");
    receiver->setPeerDevId("peer-pc");
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    ASSERT_TRUE(waitForEnd(ui));
    settle(receiver->task());

    ASSERT_EQ(ui.calls.size(), 3) << ui.calls.join(" | ").toStdString();
    // The first call carries the terms URL under the service double's base URL, before the
    // transfer begins.
    EXPECT_EQ(ui.calls[0],
              QString::fromStdString("linksharing " + service->baseUrl() + "/linksharing/terms"));
    EXPECT_EQ(ui.calls.mid(1), (QStringList{"begin", "end"}));
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/shared.txt"), "shared words");
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].result(), 0);
    // The comment given to newReceiver survives the switch to the link sharing download.
    EXPECT_EQ(rows[0].comment(), "from the cloud");
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).fileName(), "shared.txt");
}

// How a receive ends when the transfer stops early, told through the events
// the download task delivers: which endings are errors without an entry, and
// what the entry takes from what was known before the start (a notification's
// sender, a resumed entry's files and picture) when the transfer did not say.
struct ReceiveEnding
{
    // Passed to SCOPED_TRACE to name the failing case.
    const char* name;
    // Known before the start.
    QString knownPeer;
    // When true, the resumed list and picture are set on the receiver before any signal.
    bool resumeList;
    // What the transfer reports (no error: 0).
    int type;
    // Empty: no peer is reported.
    QString reportedPeer;
    bool reportedFiles;
    // 0: no error signal is sent; finish is the code of the last signal.
    int errorCode;
    int finish;
    // The outcome: an error text, or an entry of this peer with this result.
    QString error;
    // Checked only when error is empty.
    QString entryPeer;
    int entryResult;
    QStringList entryFiles;
    // Whether the entry keeps the resumed picture.
    bool entryThumb;
};

// The receiver is never started: each case calls its slots directly, in the order a task would
// emit them, for key "123456".
TEST_F(FlowsTest, AReceiveThatEndsEarlyIsAnErrorOrAnEntryOfWhatWasKnown)
{
    const QByteArray thumb = QByteArrayLiteral("\xff\xd8 resumed picture");
    TransFileStateList resumed;
    resumed.append(TransFileState("0", "/in/old.bin", "old.bin", 300, 120, 8));
    TransFileStateList reported;
    reported.append(TransFileState("0", "/in/new.bin", "new.bin", 500, 0, 1));

    // name; known peer, resume list; type, reported peer, reported files, error, finish;
    // error text, or the entry's peer, result, files and picture.
    const ReceiveEnding endings[] = {
        {"network error, sender known", "peer-pc", false, TransTaskType::RecvDirect, "peer-pc",
         true, 515, 259, "Network Error", "", 0, {}, false},
        {"no sender known", "", false, TransTaskType::RecvDirect, "", false, 534, 259,
         "Unknown Device", "", 0, {}, false},
        {"no folder to receive into, no sender known", "", false, TransTaskType::RecvDirect, "",
         false, 533, 259, "The Receiving Folder Cannot Be Created Or Written To", "", 0, {}, false},
        {"canceled before anybody sent", "", false, TransTaskType::RecvDirect, "", false, 0, 258,
         "Unknown Device", "", 0, {}, false},
        {"upload never completed", "", false, TransTaskType::RecvUpload, "peer-pc", false, 533,
         259, "Upload Incomplete, Ask Other Party to Reupload", "", 0, {}, false},
        {"notification's sender", "peer-pc", false, TransTaskType::RecvDirect, "", false, 534, 259,
         "", "peer-pc", 1, {}, false},
        {"the transfer's sender wins", "peer-pc", false, TransTaskType::RecvDirect, "other-pc",
         false, 534, 259, "", "other-pc", 1, {}, false},
        {"resume without a new list", "peer-pc", true, TransTaskType::RecvUpload, "", false, 533,
         259, "", "peer-pc", 1, {"old.bin"}, true},
        {"resume whose transfer began", "peer-pc", true, TransTaskType::RecvHybrid, "", true, 0,
         258, "", "peer-pc", 2, {"new.bin"}, false},
    };
    // History and cards accumulate over the cases, so each is compared with its size from before
    // the case.
    for (const ReceiveEnding& c : endings) {
        SCOPED_TRACE(c.name);
        const int rowsBefore = history().size();
        const size_t cardsBefore = host.cards.size();
        UiRecorder caseUi;
        Receiver* receiver = ReceiveInvoker::instance()->newReceiver("123456");
        Receiver::connectUi(receiver, &caseUi);
        // An empty knownPeer leaves the receiver without a peer.
        if (!c.knownPeer.isEmpty())
            receiver->setPeerDevId(c.knownPeer);
        if (c.resumeList) {
            receiver->setFileStateList(resumed);
            receiver->setThumbnail(thumb);
        }
        receiver->recvSigTaskType(TransTaskType(c.type));
        receiver->recvSigKeyInfo("123456", QDateTime::currentDateTime().addSecs(600));
        if (!c.reportedPeer.isEmpty())
            receiver->recvSigPeerDevID(c.reportedPeer);
        if (c.reportedFiles)
            receiver->recvSigFileStateList(reported);
        if (c.errorCode != 0)
            receiver->recvSigError(c.errorCode);
        // The finish always comes last and ends the case.
        receiver->recvSigFinish(c.finish);
        ASSERT_TRUE(waitForEnd(caseUi));

        // A card exists only when a file list was reported, and either way it is removed by the
        // end.
        if (c.reportedFiles) {
            ASSERT_EQ(host.cards.size(), cardsBefore + 1);
            EXPECT_TRUE(host.cards.back()->removed);
        }
        const QList<HistoryInfo> rows = history();
        // An error case stops here: the error is the last call, there is no "end" and no new row.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(caseUi.calls.last(), "error " + c.error);
            EXPECT_FALSE(caseUi.calls.contains("end"));
            EXPECT_EQ(rows.size(), rowsBefore);
            continue;
        }
        // In "notification's sender" no peer is reported, so the entry takes peer-pc, set
        // beforehand, with result 1; in "the transfer's sender wins" the reported other-pc
        // replaces it.
        EXPECT_EQ(caseUi.calls.last(), "end") << caseUi.calls.join(" | ").toStdString();
        ASSERT_EQ(rows.size(), rowsBefore + 1);
        const HistoryInfo& entry = rows.last();
        EXPECT_EQ(entry.type(), c.type);
        EXPECT_EQ(entry.peerDev(), c.entryPeer);
        EXPECT_EQ(entry.result(), c.entryResult);
        EXPECT_EQ(entry.send24Info().key(), "123456");
        QStringList names;
        const TransFileStateList files = filesOf(entry);
        for (int i = 0; i < files.count(); ++i)
            names.append(files.at(i).fileName());
        EXPECT_EQ(names, c.entryFiles);
        // Only "resume without a new list" keeps the picture; the resume whose transfer began ends
        // without one.
        EXPECT_EQ(entry.thumb(), c.entryThumb ? thumb : QByteArray());
    }
}

TEST_F(FlowsTest, AHistoryThatRefusesTheEntryEndsTheReceiveWithAnError)
{
    // ASSERT_NO_FATAL_FAILURE stops the case if creating the trigger failed inside the helper.
    ASSERT_NO_FATAL_FAILURE(refuseNewEntries());

    const QString key = peerSend("lost.bin", "bytes without an entry");
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key);
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    ASSERT_TRUE(waitForEnd(ui));
    settle(receiver->task());

    // The transfer gets under way, then storing the entry fails, and the ui gets an error instead
    // of "end".
    EXPECT_EQ(ui.calls, (QStringList{"begin", "error error writing transfer information"}));
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_TRUE(host.cards[0]->removed);
    // A card but no history call, since no row was written.
    EXPECT_EQ(host.calls, QStringList{"card 2 peer-pc"});
    EXPECT_TRUE(history().isEmpty());
}

} // namespace
