// The push listener against the service double: keys a second device pushes
// here, the double's faults on the long poll, the back-off, wake from sleep
// and the reports that a peer received one of this device's keys.
#include "BridgeFixture.h"

#include "AppDelays.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryInfo.h"
#include "HistoryWriteHelper.h"
#include "MyDevListManager.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "RecptKeyListener.h"
#include "SlaveStateProvider.h"
#include "SleepWatcher.h"
#include "SqliteLock.h"
#include "TaskBase.h"
#include "WaitUntil.h"
#include "push_Fixture.h"

#include <velkaro/runtime/TextCodec.h>
#include <velkaro/service/PushKeyTask.h>

#include <QTest>

#include <json/value.h>

namespace {

using namespace BridgeTest;
using ParceloraTest::TestDelays;

// The test deadline in milliseconds, as qWaitFor takes it. Every wait below gives up after this
// long.
const int Deadline = static_cast<int>(TestDelays::Deadline.count());

// A finished upload of this device under the key, sent to the peer, whose key
// is valid for another hour.
HistoryInfo keyEntry(const QString& key, const QString& peerDev, int type = 0)
{
    // One 10-byte file and an expiry an hour ahead. Type 0 is the default, and one test passes 1
    // for a share-link upload.
    TransFileStateList files;
    files.append(TransFileState("0", "/nowhere/a.txt", "a.txt", 10, 10, 5));
    HistoryInfo entry(type, 0, files, QDateTime::currentDateTime(),
                      Send24Info(key, QDateTime::currentDateTime().addSecs(3600), false));
    entry.setPeerDev(peerDev);
    return entry;
}

class RecptKeyListenerTest : public BridgeFixture
{
public:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        // A tick every 100 ms.
        AppDelays::setDivisor(600);
        HistoryDatabase::instance()->init();
        useKnownDevice();
        // Registers the peer's credential under "peer-pc", so keys it pushes arrive from that
        // device id.
        registerPeer(peer, "peer-pc");
        listener = RecptKeyListener::instance();
        // Each signal is recorded as "device id" text. The tests later split the text at the blank
        // to get the row id back.
        QObject::connect(listener, &RecptKeyListener::notificationAdded,
                         [this](const QString& peerDev, int id) {
                             added.append(peerDev + " " + QString::number(id));
                         });
        QObject::connect(listener, &RecptKeyListener::notificationUpdated,
                         [this](const QString& peerDev, int id) {
                             updated.append(peerDev + " " + QString::number(id));
                         });
        QObject::connect(listener, &RecptKeyListener::toastRequested,
                         [this](const NotificationInfo& record) { toasts.append(record); });
        QObject::connect(listener, &RecptKeyListener::sendSigRecvDoneKey,
                         [this](const QString& key) { doneKeys.append(key); });
        QObject::connect(SlaveStateProvider::instance(), &SlaveStateProvider::stateUpdated,
                         [this](const QString& devId) { states.append(devId); });
    }

    void TearDown() override
    {
        // Each singleton the tests touch is deleted and the divisor reset to 1, so the next test
        // starts from fresh instances and normal delays.
        RecptKeyListener::deleteInstance();
        HistoryWriteHelper::deleteInstance();
        SlaveStateProvider::deleteInstance();
        MyDevListManager::deleteInstance();
        NotificationDao::deleteInstance();
        PeerDevDao::deleteInstance();
        HistoryDao::deleteInstance();
        HistoryDatabase::deleteInstance();
        AppDelays::setDivisor(1);
        BridgeFixture::TearDown();
    }

    // A key of the peer with two files, pushed to this device.
    std::string pushFromPeer(const std::string& comment, std::string key = std::string())
    {
        // Without a given key a new one is created under the peer. Passing an earlier key pushes
        // that same key again.
        if (key.empty())
            key = createKey(peer);
        Velkaro::PushKeyTask push(Velkaro::fromUtf8(key), OwnId, Velkaro::fromUtf8(comment), {});
        // The push runs in the core as the peer and must end in state 257. The back-off test shows
        // that 257 does not count as a failure.
        EXPECT_EQ(runCore(push, peer).back(), 257);
        return key;
    }

    bool waitForSub(size_t count) { return service->waitForRequests("/push/v1/sub", count); }

    // The next long poll is answered as the service refuses a request.
    void refuseNextPoll()
    {
        // One scripted answer for the next /push/v1/sub request, carrying status 400. Later polls
        // are answered normally again.
        Json::Value refused(Json::arrayValue);
        Json::Value answer(Json::objectValue);
        answer["status"] = 400;
        refused.append(answer);
        service->script("/push/v1/sub", refused);
    }

    void notify(const std::string& action, const std::string& key,
                const std::string& peerDevice = std::string())
    {
        // A notification to this device with an action and a key. peer_device_id is added only
        // when a receiving device is named, as the share-link test does.
        Json::Value note(Json::objectValue);
        note["device_id"] = OwnId;
        note["action"] = action;
        note["key"] = key;
        if (!peerDevice.empty())
            note["peer_device_id"] = peerDevice;
        service->control("POST", "push/notify", note);
    }

    DeviceCredential peer;
    RecptKeyListener* listener = nullptr;
    QStringList added;
    QStringList updated;
    QStringList doneKeys;
    QStringList states;
    QList<NotificationInfo> toasts;
};

TEST_F(RecptKeyListenerTest, PushedKeyBecomesOneRowOneCardAndOneToast)
{
    listener->start();
    ASSERT_TRUE(waitForSub(1));
    ASSERT_NE(listener->task(), nullptr);

    // Markup and a UTF-8 encoded non-ASCII letter are pushed, to show that the comment comes
    // through unchanged in the row, the toast and the device's last comment.
    const std::string key = pushFromPeer("<b>f\xc3\xbcr dich</b>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));

    NotificationDao* dao = NotificationDao::instance();
    EXPECT_EQ(dao->count(), 1);
    ASSERT_EQ(added.size(), 1);
    // The id is the second blank-separated field of "peer-pc <id>".
    const int id = added.first().section(' ', 1).toInt();
    EXPECT_EQ(added.first(), "peer-pc " + QString::number(id));
    const NotificationInfo row = dao->byId(id);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.key(), QString::fromStdString(key));
    EXPECT_EQ(row.comment(), QString::fromUtf8("<b>f\xc3\xbcr dich</b>"));
    EXPECT_EQ(row.fileCount(), 2);
    EXPECT_EQ(row.fileSize(), 3345);
    EXPECT_EQ(toasts.first().id(), id);
    EXPECT_EQ(toasts.first().peerDev(), "peer-pc");
    EXPECT_TRUE(PeerDevDao::instance()->exists("peer-pc"));
    EXPECT_EQ(PeerDevDao::instance()->lastComment("peer-pc"),
              QString::fromUtf8("<b>f\xc3\xbcr dich</b>"));
    EXPECT_TRUE(states.contains("peer-pc"));

    // The same key again before it expires refreshes the row instead.
    pushFromPeer("again", key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 2; }, Deadline));
    // A second push of the same key leaves one row. It emits notificationUpdated instead of
    // notificationAdded, and still shows a toast carrying the new comment.
    EXPECT_EQ(dao->count(), 1);
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(updated, QStringList{"peer-pc " + QString::number(id)});
    EXPECT_EQ(toasts.last().comment(), "again");
    EXPECT_EQ(dao->byId(id).comment(), "again");
}

TEST_F(RecptKeyListenerTest, AKeyPushedWhileAnotherProgramHoldsTheHistoryIsShownAndStoredAfter)
{
    listener->start();
    ASSERT_TRUE(waitForSub(1));
    // A write lock on the history database file, taken from outside the listener. The toast still
    // comes while it is held, but the row and the notificationAdded signal only come once it is
    // released.
    auto lock = std::make_unique<ParceloraTest::SqliteLock>(
        HistoryDatabase::instance()->filePath().toStdString(), ParceloraTest::SqliteLock::Write);
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();

    const std::string key = pushFromPeer("while locked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));
    EXPECT_EQ(toasts.first().key(), QString::fromStdString(key));
    EXPECT_EQ(toasts.first().comment(), "while locked");

    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.size() == 1; }, Deadline));
    // The device's state is told again once the device's changes are written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains("peer-pc"); }, Deadline));
    const int id = added.first().section(' ', 1).toInt();
    EXPECT_EQ(added.first(), "peer-pc " + QString::number(id));
    const NotificationInfo row = NotificationDao::instance()->byId(id);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.key(), QString::fromStdString(key));
    EXPECT_EQ(row.comment(), "while locked");
    EXPECT_EQ(NotificationDao::instance()->count(), 1);
    EXPECT_TRUE(PeerDevDao::instance()->exists("peer-pc"));
    EXPECT_EQ(PeerDevDao::instance()->lastComment("peer-pc"), "while locked");
}

TEST_F(RecptKeyListenerTest, PushedKeyOfAKnownEntryIsAResumeOffer)
{
    listener->start();
    ASSERT_TRUE(waitForSub(1));
    const std::string key = pushFromPeer("first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));

    // This device's history holds an unexpired entry of the key with the peer.
    const HistoryInfo entry = keyEntry(QString::fromStdString(key), "peer-pc");
    // Written straight through the dao. Its positive id shows the entry is stored before the same
    // key is pushed again.
    ASSERT_GT(HistoryDao::instance()->writeHistory(entry), 0);

    QStringList resumes;
    QObject::connect(listener, &RecptKeyListener::sendSigResume,
                     [&](const QString& k, const QString& p, const QString& c, const QDateTime&) {
                         resumes.append(k + " " + p + " " + c);
                     });
    // Once this device's history holds the key with the peer, the repeat push emits sendSigResume
    // instead of a toast, so the toast count stays at 1. The device's last comment is still
    // updated.
    pushFromPeer("resume me", key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resumes.isEmpty(); }, Deadline));
    EXPECT_EQ(resumes, QStringList{QString::fromStdString(key) + " peer-pc resume me"});
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(PeerDevDao::instance()->lastComment("peer-pc"), "resume me");
}

TEST_F(RecptKeyListenerTest, SurvivesTimeoutsDropsAndServerErrors)
{
    Json::Value faults(Json::arrayValue);
    // Four faulty answers in order: 504, a dropped connection, 500 and 503. The fifth poll is
    // answered normally, hence the wait for five sub requests.
    for (const char* step : {"504", "drop", "500", "503"}) {
        Json::Value answer(Json::objectValue);
        if (std::string(step) == "drop")
            answer["drop"] = true;
        else
            answer["status"] = std::stoi(step);
        faults.append(answer);
    }
    service->script("/push/v1/sub", faults);
    listener->start();
    ASSERT_TRUE(waitForSub(5));
    TaskBase* first = listener->task();

    pushFromPeer("after the faults");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));
    // The same task and the starting back-off (count 0, amount 3) show that none of the four
    // faults counted as a failure.
    EXPECT_EQ(listener->task(), first);
    EXPECT_EQ(listener->skipCount(), 0);
    EXPECT_EQ(listener->skipAmount(), 3);
}

TEST_F(RecptKeyListenerTest, RefusedPollBacksOffThenStartsAFreshTask)
{
    refuseNextPoll();

    listener->start();
    ASSERT_TRUE(waitForSub(1));
    // The task ends as the core does on a 4xx; the next three ticks only
    // count down, the fourth replaces the task.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->skipAmount() == 6; }, Deadline));
    // The ticks run on this thread: wait in its event loop.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return service->requests("/push/v1/sub").size() >= 2; }, Deadline));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->task() && listener->task()->isRunning(); },
                                Deadline));
    // Ticks run the count down to 0 before the fresh task starts.
    EXPECT_EQ(listener->skipCount(), 0);
    EXPECT_EQ(listener->skipAmount(), 6);

    // The fresh task hears pushed keys.
    pushFromPeer("back again");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));
}

TEST_F(RecptKeyListenerTest, ATickBetweenTheTasksEndAndItsReportStillBacksOff)
{
    // A tick a minute: the test ticks by hand.
    AppDelays::setDivisor(1);
    refuseNextPoll();

    listener->start();
    ASSERT_TRUE(waitForSub(1));
    ASSERT_NE(listener->task(), nullptr);
    // The task has stopped, and its failure waits in this thread's queue:
    // nothing here runs the event loop before the tick.
    ASSERT_TRUE(ParceloraTest::waitUntil([&] { return !listener->task()->isRunning(); }));
    // This tick runs while the failure is still queued. Once it is delivered, the back-off grows,
    // the task is dropped and the count starts at 3.
    listener->checkAndRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->skipAmount() == 6; }, Deadline));
    EXPECT_EQ(listener->task(), nullptr);
    // The tick counted down after the failure, and started nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->skipCount() == 2; }, Deadline));
    EXPECT_EQ(listener->task(), nullptr);
    EXPECT_EQ(service->requests("/push/v1/sub").size(), 1u);

    listener->checkAndRun();
    listener->checkAndRun();
    EXPECT_EQ(listener->skipCount(), 0);
    EXPECT_EQ(listener->task(), nullptr);
    // Two ticks bring the count from 2 to 0, and only the third starts a task and its second poll.
    listener->checkAndRun();
    ASSERT_NE(listener->task(), nullptr);
    ASSERT_TRUE(waitForSub(2));
    pushFromPeer("after the back-off");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));
}

TEST_F(RecptKeyListenerTest, BackOffGrowsPerFailureAndOnlyFailuresCount)
{
    struct Step
    {
        int state;
        int skipCount;
        int skipAmount;
    };
    // Traced: 257 and 258 leave count 0 and amount 3. The first 259 gives count 0+3=3 and amount
    // 6. The second gives 3+6=9 and amount 9. The third gives 9+9=18 with the amount staying at 9,
    // and a later 257 changes nothing.
    const Step steps[] = {{257, 0, 3}, {258, 0, 3},  {259, 3, 6},
                          {259, 9, 9}, {259, 18, 9}, {257, 18, 9}};
    for (const Step& step : steps) {
        listener->recvSigFinish(step.state);
        EXPECT_EQ(listener->skipCount(), step.skipCount) << step.state;
        EXPECT_EQ(listener->skipAmount(), step.skipAmount) << step.state;
    }
    listener->resetSkip();
    EXPECT_EQ(listener->skipCount(), 0);
    EXPECT_EQ(listener->skipAmount(), 3);
}

TEST_F(RecptKeyListenerTest, WakeFromSleepStartsAFreshTaskAtOnce)
{
    listener->start();
    ASSERT_TRUE(waitForSub(1));
    TaskBase* before = listener->task();
    ASSERT_NE(before, nullptr);
    // Skipping ticks does not hold back the wake.
    listener->recvSigFinish(259);
    ASSERT_EQ(listener->skipCount(), 3);

    // Going to sleep keeps the task. Waking replaces it with a running one and sends a new poll at
    // once.
    listener->sleepWatcher()->prepareForSleep(true);
    EXPECT_EQ(listener->task(), before);
    listener->sleepWatcher()->prepareForSleep(false);
    ASSERT_NE(listener->task(), nullptr);
    EXPECT_TRUE(listener->task()->isRunning());
    ASSERT_TRUE(waitForSub(2));

    pushFromPeer("after the wake");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 1; }, Deadline));
    EXPECT_EQ(NotificationDao::instance()->count(), 1);
}

TEST_F(RecptKeyListenerTest, PeerReceptionMarksTheEntryReceived)
{
    const HistoryInfo entry = keyEntry("123456", "peer-pc");
    const int id = HistoryDao::instance()->writeHistory(entry);
    ASSERT_GT(id, 0);
    listener->start();
    ASSERT_TRUE(waitForSub(1));
    // A failure first raises the amount to 6, so the later return to 3 shows the reception reset
    // the back-off.
    listener->recvSigFinish(259);

    notify("peer_recv_completed", "123456");
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneKeys.size() == 1; }, Deadline));
    EXPECT_EQ(doneKeys.first(), "123456");
    EXPECT_TRUE(HistoryDao::instance()->historyById(id).isReceived());
    // A reception resets the back-off.
    EXPECT_EQ(listener->skipCount(), 0);
    EXPECT_EQ(listener->skipAmount(), 3);
}

TEST_F(RecptKeyListenerTest, AShareLinkTakenByADeviceAddsThatDeviceWithTheEntry)
{
    // A share-link upload of this device.
    const int shareLink = 1;
    // Type 1 marks a share-link upload, and it is stored with no peer device.
    const int id = HistoryDao::instance()->writeHistory(keyEntry("234567", "", shareLink));
    ASSERT_GT(id, 0);
    PeerDevDao* devices = PeerDevDao::instance();
    // "removed-pc" is hidden with type 1 and "friend-pc" is visible with type 0, so the cases show
    // what a reception does to each kind of known device.
    devices->insertDevice(PeerDevInfo("removed-pc"), 1);
    devices->setHidden("removed-pc", true);
    devices->insertDevice(PeerDevInfo("friend-pc"), 0);
    QStringList seen;
    QObject::connect(listener, &RecptKeyListener::shareLinkDeviceAdded,
                     [&](const QString& devId) { seen.append("added " + devId); });
    QObject::connect(listener, &RecptKeyListener::historyLoadRequested,
                     [&](const QString& devId, const QDateTime&) { seen.append("load " + devId); });
    QObject::connect(listener, &RecptKeyListener::historyItemAdded,
                     [&](const QString& devId, int mainId) {
                         seen.append(QString("entry %1 %2").arg(devId).arg(mainId));
                     });
    listener->start();
    ASSERT_TRUE(waitForSub(1));

    // With the setting off a reception by a device changes nothing.
    // (Only the back-off is reset: a failure ending first shows that.)
    GlobalConfig::instance()->setAddDeviceShareLinkKey(false);
    // A failure first raises the amount to 6. Its drop back to 3 proves the notification was
    // handled even though no device was added.
    listener->recvSigFinish(259);
    ASSERT_EQ(listener->skipAmount(), 6);
    notify("peer_recv_completed", "234567", "phone-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->skipAmount() == 3; }, Deadline));
    EXPECT_FALSE(devices->exists("phone-1"));

    GlobalConfig::instance()->setAddDeviceShareLinkKey(true);
    struct Case
    {
        std::string devId;
        int type; // the device's type afterwards
    };
    // An unknown device and a hidden one both end as visible type-2 devices, while friend-pc keeps
    // type 0. Each case emits the added, load and entry signals in that order, with the entry's
    // id, and stores the share-link key on the device.
    for (const Case& c : {Case{"phone-1", 2}, Case{"removed-pc", 2}, Case{"friend-pc", 0}}) {
        const QString devId = QString::fromStdString(c.devId);
        seen.clear();
        notify("peer_recv_completed", "234567", c.devId);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, Deadline)) << c.devId;
        EXPECT_EQ(seen, (QStringList{"added " + devId, "load " + devId,
                                     QString("entry %1 %2").arg(devId).arg(id)}));
        EXPECT_EQ(devices->type(devId), c.type) << c.devId;
        EXPECT_FALSE(devices->isHidden(devId)) << c.devId;
        EXPECT_EQ(devices->shareLinkKey(devId), "234567");
        EXPECT_TRUE(states.contains(devId));
    }
    // A share link is not marked received as a whole.
    EXPECT_TRUE(doneKeys.isEmpty());
    EXPECT_FALSE(HistoryDao::instance()->historyById(id).isReceived());
}

TEST_F(RecptKeyListenerTest, KeyWithoutSenderMakesNoDeviceAndNoRow)
{
    // One key has an empty sender and the other has the sender text "null". Both are dropped
    // without a row, a device, a signal or a toast.
    const RecptKeyInfo nobody("654321", "Nobody", QString(), QDateTime::currentDateTime(),
                              QDateTime::currentDateTime().addSecs(3600), 1, 10, "hi", {});
    const RecptKeyInfo nullPeer("654322", "Nobody", "null", QDateTime::currentDateTime(),
                                QDateTime::currentDateTime().addSecs(3600), 1, 10, "hi", {});
    listener->recvSigRecptKeyInfo(nobody);
    listener->recvSigRecptKeyInfo(nullPeer);
    EXPECT_EQ(NotificationDao::instance()->count(), 0);
    EXPECT_FALSE(PeerDevDao::instance()->exists(""));
    EXPECT_FALSE(PeerDevDao::instance()->exists("null"));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST(MyDevListManagerTest, NamesOnlyTheAccountsOwnDevices)
{
    MyDevListManager* own = MyDevListManager::instance();
    EXPECT_FALSE(own->contains("laptop"));
    DevInfoMyList list;
    list.append(DevInfoMy("laptop", "Laptop", "Ann", "linux"));
    own->setList(list);
    // contains matches the first field given to DevInfoMy, so "laptop" is found and the profile
    // name "Ann" is not.
    EXPECT_TRUE(own->contains("laptop"));
    // Another device that calls itself by the same profile name is a stranger.
    EXPECT_FALSE(own->contains("Ann"));
    EXPECT_FALSE(own->contains(""));
    own->clear();
    EXPECT_FALSE(own->contains("laptop"));
    // Deleted here, because this test has no fixture TearDown to do it.
    MyDevListManager::deleteInstance();
}

} // namespace
