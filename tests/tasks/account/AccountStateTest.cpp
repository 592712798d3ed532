/*
 * Each case runs the program's account and presence singletons against the service double, with
 * delays divided by 1000, a known device, no stored account, and the test user known to the
 * double. Cases drive log-in and log-out through LogInOutManager, the retrying LogInChecker, the
 * registration and password widgets, AuthUpdater and NearbyPublisher. They read outcomes from
 * emitted signals, queued task counts and the requests the double recorded. TearDown deletes those
 * singletons so the next case builds fresh ones.
 */
#include "AppDelays.h"
#include "AuthUpdater.h"
#include "BridgeFixture.h"
#include "ChangePasswordTaskWidget.h"
#include "DeviceCredentialHolder.h"
#include "GlobalConfig.h"
#include "LogInChecker.h"
#include "LogInOutManager.h"
#include "NearbyPublisher.h"
#include "RegUserTaskWidget.h"
#include "SingleAppInstance.h"
#include "TaskManager.h"

#include <velkaro/service/SearchNearbyTask.h>

#include <QSignalSpy>

#include <climits>

// The account's state and the device's presence as the program runs them:
// through the task bridge against the service double, with the application's
// delays shortened.

namespace {

using namespace BridgeTest;

const QString Ann = QStringLiteral("ann@example.com");
const QString AnnPassword = QStringLiteral("ann-secret-1");
const char* const LogInPath = "/api/v1/auth/user";
const char* const PublishPath = "/api/v1/device/nearby/publish";

class AccountStateTest : public BridgeFixture
{
public:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        // With divisor 1000, a 600 s interval becomes a 600 ms delay, as the publish case checks;
        // divisor 1 gives 600000.
        AppDelays::setDivisor(1000);
        useKnownDevice();
        // No stored account from an earlier case of this process.
        GlobalConfig::instance()->removeUserId();
        GlobalConfig::instance()->removeUserPassword();
        service->addUser(Ann.toStdString(), AnnPassword.toStdString());
    }

    void TearDown() override
    {
        LogInChecker::deleteInstance();
        NearbyPublisher::deleteInstance();
        AuthUpdater::deleteInstance();
        LogInOutManager::deleteInstance();
        // Back to 1 so other tests in this process run with the application's own delays.
        AppDelays::setDivisor(1);
        BridgeFixture::TearDown();
    }

    // Logs in and waits for the outcome; the states reported meanwhile.
    QList<bool> logIn(const QString& userId, const QString& password)
    {
        // The spy exists before logIn starts, so a state emitted during the call itself is still
        // caught.
        QSignalSpy states(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        LogInOutManager::instance()->logIn(userId, password);
        EXPECT_TRUE(recorder.waitFor([&] { return !states.isEmpty(); }));
        // Returns every state recorded by the time the wait ended, so an extra state right behind
        // the first would show as a longer list.
        return statesOf(states);
    }

    static QList<bool> statesOf(const QSignalSpy& spy)
    {
        QList<bool> out;
        // Argument 0 of each emission is the logged-in flag.
        for (const QList<QVariant>& call : spy)
            out << call.at(0).toBool();
        return out;
    }

    // Counts the requests the double recorded on the path.
    int requestCount(const char* path) { return static_cast<int>(service->requests(path).size()); }

    SignalRecorder recorder;
};

TEST_F(AccountStateTest, LogInAndOut)
{
    LogInOutManager* manager = LogInOutManager::instance();
    EXPECT_EQ(logIn(Ann, AnnPassword), QList<bool>{true});
    EXPECT_TRUE(manager->isLogIn());
    EXPECT_EQ(manager->userId(), Ann);
    EXPECT_EQ(DeviceCredentialHolder::instance()->credential()->userId(), Ann.toStdString());

    // A second log-in while logged in asks nothing.
    const int tasks = TaskManager::instance()->taskCount();
    manager->logIn(Ann, AnnPassword);
    // An unchanged count shows no task was queued for the repeated log-in.
    EXPECT_EQ(TaskManager::instance()->taskCount(), tasks);

    QSignalSpy states(manager, &LogInOutManager::sendLogState);
    manager->logOut();
    ASSERT_TRUE(recorder.waitFor([&] { return !states.isEmpty(); }));
    EXPECT_EQ(statesOf(states), QList<bool>{false});
    EXPECT_FALSE(manager->isLogIn());
    EXPECT_TRUE(manager->userId().isEmpty());
    EXPECT_TRUE(manager->password().isEmpty());

    // Logged out, a log-out asks nothing.
    manager->logOut();
    // The one extra task is the first log-out's; the second log-out queued none.
    EXPECT_EQ(TaskManager::instance()->taskCount(), tasks + 1);
}

TEST_F(AccountStateTest, RefusedLogInReportsLoggedOut)
{
    EXPECT_EQ(logIn(Ann, "wrong-password"), QList<bool>{false});
    EXPECT_FALSE(LogInOutManager::instance()->isLogIn());
    EXPECT_TRUE(LogInOutManager::instance()->userId().isEmpty());
    // The refusal frees the way for the next attempt.
    EXPECT_EQ(logIn(Ann, AnnPassword), QList<bool>{true});
}

TEST_F(AccountStateTest, ForcedLogOutAsksNothing)
{
    ASSERT_EQ(logIn(Ann, AnnPassword), QList<bool>{true});
    QSignalSpy states(LogInOutManager::instance(), &LogInOutManager::sendLogState);
    LogInOutManager::instance()->forceLogOut();
    // Read without waiting, so the state must be emitted during forceLogOut itself.
    EXPECT_EQ(statesOf(states), QList<bool>{false});
    EXPECT_EQ(requestCount("/api/v1/auth/logout"), 0);
}

TEST_F(AccountStateTest, CheckerLogsInWithTheStoredAccountAndStops)
{
    GlobalConfig::instance()->setUserId(Ann);
    GlobalConfig::instance()->setUserPassword(AnnPassword);
    LogInChecker::instance()->start();
    ASSERT_TRUE(recorder.waitFor([] { return LogInOutManager::instance()->isLogIn(); }));
    // The next tick finds the user logged in and stops for good.
    ASSERT_TRUE(recorder.waitFor([] { return !LogInChecker::instance()->isRunning(); }));
    // Ticks while the first log-in is pending may have asked again.
    EXPECT_GE(requestCount(LogInPath), 1);
    EXPECT_TRUE(LogInOutManager::instance()->isLogIn());
}

TEST_F(AccountStateTest, CheckerTriesTenTimesThenStops)
{
    GlobalConfig::instance()->setUserId(Ann);
    GlobalConfig::instance()->setUserPassword("wrong-password");
    LogInChecker::instance()->start();
    ASSERT_TRUE(recorder.waitFor([] { return !LogInChecker::instance()->isRunning(); }));
    // The checker can stop before the double, in its own process, has recorded the last try, so
    // the count is awaited first.
    ASSERT_TRUE(service->waitForRequests(LogInPath, LogInChecker::MaxTries));
    TaskManager::instance()->removeAll();
    EXPECT_EQ(requestCount(LogInPath), LogInChecker::MaxTries);
    EXPECT_FALSE(LogInOutManager::instance()->isLogIn());
}

TEST_F(AccountStateTest, CheckerWithoutAStoredAccountStopsAtOnce)
{
    LogInChecker::instance()->start();
    ASSERT_TRUE(recorder.waitFor([] { return !LogInChecker::instance()->isRunning(); }));
    // Zero tasks shows the checker queued no log-in at all.
    EXPECT_EQ(TaskManager::instance()->taskCount(), 0);
}

TEST_F(AccountStateTest, RegistrationAndPasswordChangeWaitForTheAnswer)
{
    RegUserTaskWidget registration;
    EXPECT_TRUE(registration.regUser("new@example.com", "new-secret-1"));
    // The double's state lists the new user, so the widget's true came after the service answered.
    EXPECT_TRUE(service->state()["users"].isMember("new@example.com"));
    EXPECT_FALSE(registration.regUser(Ann, "other-secret"));
    // Registering the already known test user fails, with error code 522.
    EXPECT_EQ(registration.errorCode(), 522);

    ASSERT_EQ(logIn(Ann, AnnPassword), QList<bool>{true});
    ChangePasswordTaskWidget change;
    EXPECT_TRUE(change.changePassword("changed-secret"));
    // The double now holds the new password, showing that the change reached it before
    // changePassword returned.
    EXPECT_EQ(service->state()["users"][Ann.toStdString()]["password"].asString(),
              "changed-secret");
}

TEST_F(AccountStateTest, AnUnansweredRequestEndsTheWaitAsAFailure)
{
    // The answer comes only after the task gave up: the wait ends with
    // failure instead of hanging.
    service->script("/api/v1/user/register", Json::Value(Json::arrayValue));
    Json::Value dropped(Json::arrayValue);
    Json::Value step(Json::objectValue);
    step["drop"] = true;
    dropped.append(step);
    // The drop step, repeated for every later request through repeatLast, leaves each register
    // request without an answer.
    service->script("/api/v1/user/register", dropped, "", true);
    RegUserTaskWidget registration;
    EXPECT_FALSE(registration.regUser("new@example.com", "new-secret-1"));
}

TEST_F(AccountStateTest, DeviceUpdateRunsAndReports)
{
    QSignalSpy finished(AuthUpdater::instance(), &AuthUpdater::signalFinished);
    EXPECT_TRUE(AuthUpdater::instance()->run());
    ASSERT_TRUE(recorder.waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(requestCount("/api/v1/device/update"), 1);
}

TEST_F(AccountStateTest, PublishesAgainAfterTheServicesInterval)
{
    DeviceCredential peer;
    // A second registered device, used below to search for this one.
    registerPeer(peer, "peer-pc");

    NearbyPublisher* publisher = NearbyPublisher::instance();
    EXPECT_FALSE(publisher->isPublished());
    publisher->start();
    EXPECT_TRUE(publisher->isPublished());
    // The double answers 600 s; a thousandth of it here.
    ASSERT_TRUE(recorder.waitFor([&] { return publisher->nextPublishDelay() > 0; }));
    // Waiting for a nonzero delay ensures the first answer was handled; interval keeps the
    // seconds, while the delay is 600 s divided by 1000, that is 600 ms.
    EXPECT_EQ(publisher->interval(), 600);
    EXPECT_EQ(publisher->nextPublishDelay(), 600);
    // The timer runs on this thread's event loop.
    ASSERT_TRUE(recorder.waitFor([&] { return requestCount(PublishPath) >= 2; }));

    // The second device finds it.
    Velkaro::SearchNearbyTask search(false);
    // The search runs with the peer's credential; only this device, OwnId, may be found.
    ASSERT_EQ(runCore(search, peer).back(), 257);
    const auto found = boost::any_cast<std::vector<Velkaro::DeviceInfo>>(search.getValue(256));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].deviceId, OwnId);

    // Deleting it withdraws the device.
    NearbyPublisher::deleteInstance();
    // The double's nearby list, read through the control endpoint, no longer has this device once
    // the publisher is gone.
    EXPECT_FALSE(service->control("GET", "nearby").isMember(OwnId));
}

TEST_F(AccountStateTest, IntervalsPastThirtyTwoBitMillisecondsStayLong)
{
    // Full delays here, so seconds turn into milliseconds unscaled.
    AppDelays::setDivisor(1);
    struct Case
    {
        int seconds;
        int expectedDelay;
    };
    // 3,000,000 s is 3e9 ms: past what 32 bits hold.
    for (const Case& c : {Case{600, 600000}, Case{3000000, INT_MAX}, Case{INT_MAX, INT_MAX}}) {
        SCOPED_TRACE(c.seconds);
        Json::Value answer(Json::objectValue);
        answer["body"]["timeout"] = c.seconds;
        Json::Value responses(Json::arrayValue);
        responses.append(answer);
        service->script(PublishPath, responses);
        NearbyPublisher* publisher = NearbyPublisher::instance();
        publisher->start();
        // The scripted timeout must be taken in before the delay is read. Deleting the publisher
        // at the end of each case lets the next start begin afresh with the next scripted answer.
        ASSERT_TRUE(recorder.waitFor([&] { return publisher->interval() == c.seconds; }));
        ASSERT_TRUE(recorder.waitFor([&] { return publisher->nextPublishDelay() > 0; }));
        // 600 s gives 600000 ms; 3000000 s would be 3000000000 ms, above INT_MAX 2147483647, so it
        // is held at INT_MAX, as INT_MAX seconds is.
        EXPECT_EQ(publisher->nextPublishDelay(), c.expectedDelay);
        NearbyPublisher::deleteInstance();
    }
}

TEST_F(AccountStateTest, AFailedFirstPublishWaitsTheInitialInterval)
{
    Json::Value refused(Json::objectValue);
    refused["status"] = 500;
    Json::Value responses(Json::arrayValue);
    responses.append(refused);
    // repeatLast keeps every later publish refused too, so no success can replace the initial
    // delay.
    service->script(PublishPath, responses, "", true);
    NearbyPublisher* publisher = NearbyPublisher::instance();
    publisher->start();
    ASSERT_TRUE(recorder.waitFor([&] { return publisher->nextPublishDelay() > 0; }));
    EXPECT_EQ(publisher->nextPublishDelay(), NearbyPublisher::InitialInterval);
}

} // namespace
