#include "FlowFixture.h"
#include "FlowProbes.h"

#include "AppDelays.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "SignalRecorder.h"
#include "SqliteLock.h"
#include "TransTaskType.h"

#include <velkaro/runtime/BaseTask.h>

#include <QCoreApplication>
#include <QTest>

// The end of a transfer whose history entry is stored off the GUI thread:
// the card stays and the end is told only once the entry is there, and
// nothing handed to the writer is lost when the program stops waiting.

namespace {

using namespace FlowTest;

class HistoryWriteFlowTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        TransItemHost::install(&host);
    }
    void TearDown() override
    {
        AppDelays::setDivisor(1);
        TransItemHost::install(nullptr);
        FlowFixture::TearDown();
    }

    // A receive from peer-pc whose card shows; its task never runs, the
    // test tells its events. The ui records what the flow tells it.
    Receiver* runningReceive(UiRecorder* recorder, const QString& name)
    {
        Receiver* receiver = ReceiveInvoker::instance()->newReceiver("123456");
        Receiver::connectUi(receiver, recorder);
        receiver->recvSigTaskType(TransTaskType(TransTaskType::RecvDirect));
        receiver->recvSigPeerDevID("peer-pc");
        TransFileStateList files;
        for (int i = 0; i < 500; ++i) {
            files.append(TransFileState(QString::number(i), "/far/" + name + QString::number(i),
                                        name + QString::number(i), 10, 10, 5));
        }
        receiver->recvSigFileStateList(files);
        EXPECT_NE(receiver->item(), nullptr);
        return receiver;
    }

    ProbeHost host;
};

TEST_F(HistoryWriteFlowTest, TheCardStaysAndTheEndWaitsUntilTheEntryIsStored)
{
    UiRecorder ui;
    Receiver* receiver = runningReceive(&ui, "a");
    const QString card = QStringLiteral("card %1 peer-pc").arg(int(TransTaskType::RecvDirect));

    receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_SUCCESS);
    // The outcome comes back through the event loop, not before.
    EXPECT_TRUE(receiver->isWriting());
    EXPECT_NE(receiver->item(), nullptr);
    EXPECT_FALSE(host.cards[0]->removed);
    EXPECT_EQ(ui.calls, QStringList{"begin"});
    EXPECT_EQ(host.calls, QStringList{card});
    // An end told again meanwhile (a hard stop at the close) writes nothing more.
    receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_CANCEL);

    ASSERT_TRUE(SignalRecorder().waitFor([&] { return ui.calls.contains("end"); }));
    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    EXPECT_FALSE(receiver->isWriting());
    EXPECT_EQ(receiver->item(), nullptr);
    EXPECT_TRUE(host.cards[0]->removed);
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].result(), 0);
    EXPECT_EQ(rows[0].peerDev(), "peer-pc");
    EXPECT_EQ(filesOf(rows[0]).count(), 500);
    EXPECT_EQ(host.calls, (QStringList{card, QStringLiteral("history %1 peer-pc %2")
                                                 .arg(int(TransTaskType::RecvDirect))
                                                 .arg(rows[0].id())}));
    EXPECT_FALSE(HistoryWriteHelper::instance()->hasPendingWrites());
}

TEST_F(HistoryWriteFlowTest, TheEntryWaitsForTheCardsPictureAndShowsIt)
{
    struct Case
    {
        const char* name;
        // How the wait ends: the search ends, the card goes, or the program
        // closes.
        enum
        {
            SearchEnds,
            CardGoes,
            Closes
        } end;
        QByteArray stored;
    };
    for (const Case& c : {Case{"search ends", Case::SearchEnds, "found"},
                          Case{"card goes", Case::CardGoes, "so far"},
                          Case{"program closes", Case::Closes, "so far"}}) {
        SCOPED_TRACE(c.name);
        const int before = history().size();
        UiRecorder ui;
        Receiver* receiver = runningReceive(&ui, "a");
        ProbeCard* card = host.cards.back().get();
        card->picture = "so far";
        card->searching = true;

        receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_SUCCESS);
        EXPECT_TRUE(receiver->isWriting());
        EXPECT_FALSE(HistoryWriteHelper::instance()->hasPendingWrites());
        // Neither the end told again nor a late stop changes the entry.
        receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_CANCEL);
        card->pushPause();
        QCoreApplication::processEvents();
        EXPECT_EQ(history().size(), before);
        EXPECT_EQ(ui.calls, QStringList{"begin"});

        switch (c.end) {
        case Case::SearchEnds:
            card->endSearch("found");
            break;
        case Case::CardGoes:
            host.cards.pop_back();
            break;
        case Case::Closes:
            // What the closer does once it stops waiting.
            receiver->writeNow();
            HistoryWriteHelper::instance()->finishPendingWrites();
            break;
        }
        ASSERT_TRUE(SignalRecorder().waitFor([&] { return ui.calls.contains("end"); }));
        EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
        const QList<HistoryInfo> rows = history();
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.last().result(), 0);
        EXPECT_EQ(rows.last().thumb(), c.stored);
        EXPECT_EQ(filesOf(rows.last()).count(), 500);
        EXPECT_FALSE(receiver->isWriting());
    }
}

TEST_F(HistoryWriteFlowTest, FinishingThePendingWritesStoresAndTellsEachInOrder)
{
    UiRecorder first;
    UiRecorder second;
    Receiver* a = runningReceive(&first, "a");
    Receiver* b = runningReceive(&second, "b");
    a->recvSigFinish(Velkaro::BaseTask::FINISHED_SUCCESS);
    b->recvSigFinish(Velkaro::BaseTask::FINISHED_CANCEL);
    EXPECT_TRUE(HistoryWriteHelper::instance()->hasPendingWrites());

    // What a close does before the window goes.
    HistoryWriteHelper::instance()->finishPendingWrites();
    EXPECT_FALSE(HistoryWriteHelper::instance()->hasPendingWrites());
    EXPECT_EQ(first.calls, (QStringList{"begin", "end"}));
    EXPECT_EQ(second.calls, (QStringList{"begin", "end"}));
    EXPECT_EQ(a->item(), nullptr);
    EXPECT_EQ(b->item(), nullptr);
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].result(), 0);
    EXPECT_EQ(rows[1].result(), 2);
    ASSERT_EQ(host.calls.size(), 4);
    EXPECT_TRUE(host.calls[2].endsWith(QString::number(rows[0].id())));
    EXPECT_TRUE(host.calls[3].endsWith(QString::number(rows[1].id())));
}

TEST_F(HistoryWriteFlowTest, AnEndDuringAnotherProgramsLockWaitsForItWithoutAWordAndIsStored)
{
    AppDelays::setDivisor(40);
    auto lock = std::make_unique<ParceloraTest::SqliteLock>(
        HistoryDatabase::instance()->filePath().toStdString(), ParceloraTest::SqliteLock::Write);
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();
    UiRecorder ui;
    Receiver* receiver = runningReceive(&ui, "a");
    receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_SUCCESS);

    // The lock outlasts the close's wait for the history several times over:
    // the card stays and nothing is said.
    QTest::qWait(3 * AppDelays::scaledMsecs(AppDelays::HistoryLockWait));
    EXPECT_EQ(ui.calls, QStringList{"begin"});
    EXPECT_TRUE(receiver->isWriting());
    EXPECT_NE(receiver->item(), nullptr);

    lock.reset();
    ASSERT_TRUE(SignalRecorder().waitFor([&] { return ui.calls.contains("end"); }));
    EXPECT_EQ(ui.calls, (QStringList{"begin", "end"}));
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(filesOf(rows[0]).count(), 500);
}

TEST_F(HistoryWriteFlowTest, TheProgramsEndStoresAnEntryStillBeingWritten)
{
    UiRecorder ui;
    Receiver* receiver = runningReceive(&ui, "a");
    receiver->recvSigFinish(Velkaro::BaseTask::FINISHED_SUCCESS);
    // The teardown at the program's end, right after the transfer ended.
    HistoryWriteHelper::deleteInstance();
    const QList<HistoryInfo> rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(filesOf(rows[0]).count(), 500);
}

} // namespace
