// The live card on the real flows against the service double: a receive
// stopped from its card, and the conversion ping each new card sends.
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "BottomBarTransTask.h"
#include "ChildProcess.h"
#include "CustomButton.h"
#include "CustomList.h"
#include "GlobalConfig.h"
#include "IronSender.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "TaskBase.h"
#include "TaskbarRecorder.h"
#include "TestDelays.h"
#include "TransItemHost.h"
#include "TransTaskCoreItem.h"
#include "TransTaskItem.h"
#include "WinTaskBar.h"

#include <platform/RegistryStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <json/value.h>

namespace {

using namespace FlowTest;
using Answer = WidgetTest::MessageRecorder::Answer;

// A room's list: each transfer gets its card here.
class ListHost : public TransItemHost
{
public:
    TransferItem* addTransTask(int type, const TransFileStateList& files,
                               const QString& peerDevId) override
    {
        auto* card = new TransTaskItem(peerDevId, TransTaskType(type), files, &list);
        list.appendItem(card);
        cards.append(card);
        return card;
    }
    void addHistoryItem(int, const QString& peerDevId, int id) override
    {
        entries.append(QString("%1 %2").arg(peerDevId).arg(id));
    }

    CustomList list{nullptr};
    QList<QPointer<TransTaskItem>> cards;
    QStringList entries;
};

class TransferCardFlowTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        TransItemHost::install(&host);
        host.list.resize(640, 480);
        host.list.show();
    }
    void TearDown() override
    {
        IronSender::deleteInstance();
        FlowFixture::TearDown();
        WidgetTest::deleteSingletons();
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, int(ParceloraTest::TestDelays::Deadline.count()));
    }
    // The receiver's third exchange (its "complete" after the bytes) is held
    // by the double: the transfer runs with its card shown and cannot end.
    void holdReceiversThirdExchange()
    {
        Json::Value steps(Json::arrayValue);
        Json::Value pass(Json::objectValue);
        pass["pass"] = true;
        steps.append(pass);
        steps.append(pass);
        Json::Value hold(Json::objectValue);
        hold["hold"] = true;
        hold["pass"] = true;
        steps.append(hold);
        service->script("/transfer/ts1/recv", steps);
    }

    Receiver* startReceive(const QString& key)
    {
        Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key);
        Receiver::connectUi(receiver, &ui);
        receiver->start();
        return receiver;
    }
    // The receive told its ui how it ended and its task is over.
    bool waitForTheEnd(Receiver* receiver)
    {
        if (!waitFor([&] { return ui.calls.contains("end") || !ui.errorText().isEmpty(); }))
            return false;
        if (!waitFor([&] { return !receiver->task()->isRunning(); }))
            return false;
        receiver->task()->join();
        QCoreApplication::sendPostedEvents();
        return true;
    }

    ListHost host;
    UiRecorder ui;
    WidgetTest::ScopedMessages messages;
};

TEST_F(TransferCardFlowTest, StopFromTheCardEndsInOneStoppedEntryAndNoTemporaryFile)
{
    const QString key = peerSend("stopped.bin", std::string(256 * 1024, 's'));
    holdReceiversThirdExchange();
    Receiver* receiver = startReceive(key);
    ASSERT_TRUE(waitFor([&] { return host.list.count() == 1; }));
    ASSERT_TRUE(service->waitForRequests("/transfer/ts1/recv", 3));
    QPointer<TransTaskItem> card = host.cards.first();

    // "Pause", and Yes to the question.
    messages.recorder().answers.append(Answer::Yes);
    emit card->core()->bottomBar()->pauseButton()->clicked();
    ASSERT_TRUE(waitForTheEnd(receiver)) << ui.calls.join(" | ").toStdString();

    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    EXPECT_TRUE(receiver->isUserCanceled());
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text, "Do You Want To Stop The File Transfer?");
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].result(), 3);
    EXPECT_EQ(rows[0].peerDev(), "peer-pc");
    EXPECT_EQ(host.entries, QStringList{QString("peer-pc %1").arg(rows[0].id())});
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).fileName(), "stopped.bin");
    // The card makes way for the entry; the folder holds the file that was
    // whole before the stop and nothing temporary beside it.
    ASSERT_TRUE(waitFor([&] { return host.list.count() == 0; }));
    EXPECT_EQ(
        QDir(QString::fromStdString(inbox())).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList{"stopped.bin"});
    service->releaseHeld("/transfer/ts1/recv");
}

TEST_F(TransferCardFlowTest, ARunningCardShowsItsBytesOnTheTaskBarUntilItGoes)
{
    TaskbarRecorder taskbar;
    WinTaskBar::instance()->initCore();
    const QString key = peerSend("shown.bin", std::string(256 * 1024, 't'));
    Receiver* receiver = startReceive(key);
    ASSERT_TRUE(waitForTheEnd(receiver)) << ui.calls.join(" | ").toStdString();
    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));

    // The card's whole transfer reached the indicator; gone with the card,
    // it leaves the indicator hidden at zero.
    ASSERT_TRUE(waitFor([&] { return host.list.count() == 0; }));
    EXPECT_TRUE(taskbar.state.shown.contains(100)) << taskbar.state.shown.size();
    EXPECT_FALSE(taskbar.state.visible);
    EXPECT_EQ(taskbar.state.value, 0);
    EXPECT_EQ(WinTaskBar::instance()->totals(), qMakePair(qint64(0), qint64(0)));
    WinTaskBar::deleteInstance();
}

// The receive folder lies on a volume of 1 MiB and the peer sends 2 MiB. The
// case runs itself again in a mount namespace of its own, where it may mount
// that volume; without such namespaces here it is skipped.
TEST_F(TransferCardFlowTest, AFullDownloadFolderEndsAsOneFailedEntry)
{
    const QByteArray smallVolume = qgetenv("PARCELORA_SMALL_VOLUME");
    if (smallVolume.isEmpty()) {
        if (ParceloraTest::ChildProcess::run("unshare", {"--mount", "true"}).exitCode != 0)
            GTEST_SKIP() << "no private mount namespace here";
        const std::string folder = makeFolder("small");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter =
            std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        const auto run = ParceloraTest::ChildProcess::run(
            "unshare",
            {"--mount", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$@\"", folder,
             QCoreApplication::applicationFilePath().toStdString(), filter},
            {{"PARCELORA_SMALL_VOLUME", folder}});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }

    const QString small = QString::fromLocal8Bit(smallVolume);
    GlobalConfig::instance()->setRecvPath(small);
    const QString key = peerSend("large.bin", std::string(2 << 20, 'l'));
    Receiver* receiver = startReceive(key);
    ASSERT_TRUE(waitForTheEnd(receiver)) << ui.calls.join(" | ").toStdString();

    // No text of its own: the sender is known, so the receive is recorded
    // as failed, once.
    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    EXPECT_EQ(receiver->record().errorCode(), 534);
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].result(), 1);
    EXPECT_EQ(rows[0].peerDev(), "peer-pc");
    ASSERT_EQ(filesOf(rows[0]).count(), 1);
    EXPECT_EQ(filesOf(rows[0]).at(0).state(), 8);
    // No whole file under the name; what arrived stays aside for a resume.
    EXPECT_FALSE(QFileInfo::exists(small + "/large.bin"));
}

TEST_F(TransferCardFlowTest, EveryNewCardSendsTheConversionPing)
{
    QSettings(GlobalConfig::instance()->configFilePath(), QSettings::IniFormat)
        .setValue(GlobalConfig::KeyPingUrl, QString::fromStdString(service->baseUrl() + "/ping"));
    ASSERT_TRUE(Platform::RegistryStore().writeString(
        Platform::RegistryStore::Hive::CurrentUser, QString::fromLatin1(GlobalConfig::RegistryKey),
        "ironUUID", "click-7"));
    ASSERT_EQ(GlobalConfig::instance()->getPingUrl().toStdString(), service->baseUrl() + "/ping");

    TransFileStateList files;
    files.append(TransFileState("0", "/nowhere/a.txt", "a.txt", 3, 0, 1));
    size_t pings = 0;
    for (int type : {0, 2}) {
        host.addTransTask(type, files, "peer-pc");
        // The report goes out from this thread's event loop.
        ++pings;
        ASSERT_TRUE(waitFor([&] { return service->requests("/ping/").size() >= pings; })) << type;
    }
    EXPECT_EQ(service->requests("/ping/").size(), 2u);
    EXPECT_NE(service->requests("/ping/")[0]["body"].asString().find("clickid=click-7"),
              std::string::npos);
}

} // namespace
