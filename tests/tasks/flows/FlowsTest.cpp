#include "FlowFixture.h"
#include "FlowProbes.h"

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
        TransItemHost::install(&host);
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        return SignalRecorder().waitFor(condition);
    }
    bool waitForEnd(const UiRecorder& ui)
    {
        return waitFor([&] {
            return ui.calls.contains("end") ||
                   std::any_of(ui.calls.begin(), ui.calls.end(),
                               [](const QString& c) { return c.startsWith("error "); });
        });
    }
    // The flow's task has ended and everything it emitted has arrived.
    void settle(TaskBase* task)
    {
        ASSERT_TRUE(waitFor([&] { return !task->isRunning(); }));
        task->join();
        QCoreApplication::sendPostedEvents();
    }

    TransFileStateList oneFile(const std::string& name, const std::string& bytes)
    {
        TransFileStateList files;
        const QString path = QString::fromStdString(ownFile(name, bytes));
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
    ASSERT_TRUE(waitFor([&] { return !ui.calls.isEmpty(); }));
    ASSERT_TRUE(ui.calls.first().startsWith("key ")) << ui.calls.join(" | ").toStdString();
    const QString key = ui.calls.first().mid(4);

    std::string folder;
    EXPECT_EQ(peerReceive(key, &folder), 257);
    EXPECT_EQ(ParceloraTest::readFile(folder + "/sent.bin"), "sent bytes");
    ASSERT_TRUE(waitForEnd(ui));
    settle(sender->task());

    EXPECT_EQ(ui.calls, (QStringList{"key " + key, "begin", "end"}));
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_TRUE(host.cards[0]->removed);
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(host.calls,
              (QStringList{"card 0 peer-pc", QString("history 0 peer-pc %1").arg(rows[0].id())}));
    EXPECT_EQ(rows[0].type(), 0);
    EXPECT_EQ(rows[0].result(), 0);
    EXPECT_EQ(rows[0].peerDev(), "peer-pc");
    EXPECT_EQ(rows[0].send24Info().key(), key);
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).fileName(), "sent.bin");
    EXPECT_EQ(filesOf(rows[0]).at(0).fileSize(), 10);
    EXPECT_EQ(filesOf(rows[0]).at(0).transSize(), 10);
    EXPECT_EQ(filesOf(rows[0]).at(0).state(), 5);
}

TEST_F(FlowsTest, ReceiveByKeyEndsInOneHistoryEntry)
{
    const QString key = peerSend("got.bin", "got these bytes");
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
    EXPECT_EQ(filesOf(rows[0]).at(0).fileSize(), 15);
    EXPECT_EQ(filesOf(rows[0]).at(0).state(), 5);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(QString::fromStdString(inbox())).entryList(QDir::Files), QStringList{"got.bin"});
}

TEST_F(FlowsTest, ALinkReceivedWholeOnceIsReceivedAgainIntoAnEmptyFolder)
{
    const std::string big(300 * 1024, 'b');
    const QString key = peerShareLink({{"notes.txt", "link words"}, {"big.bin", big}});
    // The same device takes the link twice: the second time into a folder
    // that holds nothing of it, so every byte has to come again.
    const std::vector<std::string> folders = {inbox(), makeFolder("empty")};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(folders[i]);
        GlobalConfig::instance()->setRecvPath(QString::fromStdString(folders[i]));
        UiRecorder again;
        Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key);
        Receiver::connectUi(receiver, &again);
        receiver->start();
        ASSERT_TRUE(waitForEnd(again));
        settle(receiver->task());

        EXPECT_EQ(again.calls, (QStringList{"begin", "end"}));
        EXPECT_EQ(ParceloraTest::readFile(folders[i] + "/notes.txt"), "link words");
        EXPECT_TRUE(ParceloraTest::readFile(folders[i] + "/big.bin") == big);
        EXPECT_EQ(QDir(QString::fromStdString(folders[i])).entryList(QDir::Files, QDir::Name),
                  (QStringList{"big.bin", "notes.txt"}));
    }
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type(), 4);
        EXPECT_EQ(rows[i].result(), 0);
        EXPECT_EQ(rows[i].recvPath(), QString::fromStdString(folders[i]));
    }
}

TEST_F(FlowsTest, AnUnknownKeyIsAnInvalidKeyWithoutHistory)
{
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver("987654");
    Receiver::connectUi(receiver, &ui);
    receiver->start();
    ASSERT_TRUE(waitForEnd(ui));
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
    EXPECT_EQ(ui.calls[0],
              QString::fromStdString("linksharing " + service->baseUrl() + "/linksharing/terms"));
    EXPECT_EQ(ui.calls.mid(1), (QStringList{"begin", "end"}));
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/shared.txt"), "shared words");
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].result(), 0);
    EXPECT_EQ(rows[0].comment(), "from the cloud");
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).fileName(), "shared.txt");
}

} // namespace
