// The push listener against the double's push server: notifications become
// events, quiet polls are reissued, passing failures never end the listening,
// and a cancel ends an open poll.

#include "WaitUntil.h"
#include "push_Fixture.h"

#include "velkaro/service/PushKeyTask.h"
#include "velkaro/service/PushListenerTask.h"

#include <gmock/gmock.h>

#include <condition_variable>

using namespace Velkaro;
using ::testing::ElementsAre;

namespace {

// What a listener was told, copied while the events were delivered.
class Notifications
{
public:
    struct Entry
    {
        int code;
        std::string key;
        std::string peer;

        bool operator==(const Entry& o) const
        {
            return code == o.code && key == o.key && peer == o.peer;
        }
    };

    // Installs a callback on the recorder's onEvent hook that keeps only NOTIFICATION events.
    // Deliveries may come from another thread than the test's, so each append happens under the
    // mutex and wakes any waitFor.
    void attach(RecordingListener& events)
    {
        events.onEvent = [this](int type, int code, const void* param) {
            if (type != PushListenerTask::NOTIFICATION)
                return;
            Entry e{code, "", ""};
            // The type behind param depends on the code. A peer-completed notification passes a
            // PeerReceived with key and peer device id; every other code passes the key as a wide
            // string. The key is narrowed one character at a time, which keeps the digit keys used
            // here intact.
            if (code == PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED) {
                const auto* peer = static_cast<const PushListenerTask::PeerReceived*>(param);
                e.key = std::string(peer->key.begin(), peer->key.end());
                e.peer = peer->peerDeviceId;
            } else {
                const auto* key = static_cast<const std::wstring*>(param);
                e.key = std::string(key->begin(), key->end());
            }
            // The lock covers only the append and the wake-up, not the conversion above.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back(e);
            m_cond.notify_all();
        };
    }

    // Counts are cumulative, not new entries: a test that has seen one entry calls waitFor(2)
    // after its second notify. Returns false if the count is not reached within 30 seconds.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(30),
                               [&] { return m_entries.size() >= count; });
    }

    // Returns a copy taken under the lock, so the test can inspect it while callbacks may still
    // append.
    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    // Mutable so that the const entries() can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Entry> m_entries;
};

// Lets gmock print an Entry as {code, key, peer} when an ElementsAre or EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const Notifications::Entry& e)
{
    return out << "{" << e.code << ", " << e.key << ", " << e.peer << "}";
}

// In the tests below, a key fetched outright is reported as ReceiveKey, while a key arriving
// during an open poll is reported as Realtime.
constexpr int ReceiveKey = PushListenerTask::NOTIFICATION_RECEIVE_KEY;
constexpr int Realtime = PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME;

class PushListener : public PushTest::ServiceFixture
{
protected:
    // Every test starts with dev-a registered into credential, the device notify targets by
    // default.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        registerDevice(credential, "dev-a");
    }

    // Queues a push notification for a device through the double's control endpoint.
    // peer_device_id is sent only when a peer is given, so the second peer_recv_completed below
    // has none.
    void notify(const std::string& action, const std::string& key,
                const std::string& peer = std::string(), const std::string& device = "dev-a")
    {
        Json::Value body(Json::objectValue);
        body["device_id"] = device;
        body["action"] = action;
        body["key"] = key;
        if (!peer.empty())
            body["peer_device_id"] = peer;
        service.control("POST", "push/notify", body);
    }

    // Sets how long the double keeps a poll open before answering. 600000 ms, ten minutes, keeps a
    // poll open far beyond any test.
    void setHold(int ms)
    {
        Json::Value body(Json::objectValue);
        body["hold_ms"] = ms;
        service.control("POST", "push/hold", body);
    }

    // Counts every /push/v1/sub request the double has seen, from any listener, so loops compare
    // against a value taken before each case.
    size_t polls() { return service.requests("/push/v1/sub").size(); }

    // True once a poll of the device is held by the double: it arrived and
    // took its scripted step. A listener canceled before that could leave a
    // poll on its way that takes the step a later case scripted. The double
    // holds a canceled listener's poll until its time runs out, so only a
    // device no earlier listener used tells this listener's poll apart.
    bool pollHeld(const std::string& device)
    {
        return ParceloraTest::waitUntil(
            [&] { return service.control("GET", "push")["waiting"][device].asInt() > 0; });
    }

    // Starts a subscribing listener and waits until its first poll is open.
    void startListening()
    {
        // attach runs before start so that the very first event already finds the callback.
        prepare(task, credential, events);
        seen.attach(events);
        task.start();
        // Waiting for the first poll makes a later notify arrive while a poll is open, which
        // yields Realtime.
        ASSERT_TRUE(service.waitForRequests("/push/v1/sub", 1));
    }

    // Ends the listener; its codes.
    std::vector<int> stop()
    {
        // cancel, then wait for the finishing event, then join, so that no event is still being
        // delivered when codes() is read.
        task.cancel();
        EXPECT_TRUE(events.waitFinished());
        task.join();
        return events.codes();
    }

    DeviceCredential credential;
    // true makes the task subscribe and keep polling. A task built with false fetches once and
    // ends.
    PushListenerTask task{true};
    RecordingListener events;
    Notifications seen;
};

} // namespace

TEST_F(PushListener, EachNotificationBecomesTheEventOfItsAction)
{
    // All six notifications are queued before the task runs, so its single fetch finds them
    // together.
    notify("recv_key", "100001");
    notify("upload", "100002");
    notify("download", "100003");
    notify("peer_recv_completed", "100004", "dev-b");
    // No peer is given here, and the entry's peer is then expected to read "null".
    notify("peer_recv_completed", "100005");
    // An unknown action gives no event: five entries are expected for six notifications.
    notify("something_new", "100006");

    // Without subscribing: one fetch, then the task ends.
    PushListenerTask once(false);
    RecordingListener onceEvents;
    Notifications onceSeen;
    prepare(once, credential, onceEvents);
    onceSeen.attach(onceEvents);
    once.start();
    ASSERT_TRUE(onceEvents.waitFinished());
    once.join();

    using E = Notifications::Entry;
    EXPECT_THAT(
        onceSeen.entries(),
        ElementsAre(E{ReceiveKey, "100001", ""},
                    E{PushListenerTask::NOTIFICATION_REQUEST_UPLOAD, "100002", ""},
                    E{PushListenerTask::NOTIFICATION_REQUESTD_DOWNLOAD, "100003", ""},
                    E{PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED, "100004", "dev-b"},
                    E{PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED, "100005", "null"}));
    EXPECT_EQ(onceEvents.codes().back(), 257);
    // Each NOTIFICATION event, type 100 here, must carry a code that codeName knows.
    for (const auto& e : onceEvents.entries()) {
        if (e.type == 100) {
            EXPECT_STRNE(once.codeName(e.code), "UNKNOWN") << e.code;
        }
    }
    EXPECT_STREQ(once.codeName(100), "NOTIFICATION");
    EXPECT_STREQ(once.codeName(25614), "NOTIFICATION_PEER_RECEIVE_COMPLETEED");
    // A task that does not subscribe never polls.
    EXPECT_EQ(polls(), 0u);

    // The push server gets the credential alone: no API key, no task time.
    const Json::Value fetch = service.requests("/push/v1/get")[0];
    EXPECT_EQ(fetch["headers"]["authorization"].asString(), "Bearer " + credential.accessToken());
    EXPECT_FALSE(fetch["headers"].isMember("velkaro-key"));
    EXPECT_EQ(fetch["body"].asString(), "");
}

TEST_F(PushListener, AKeyArrivingDuringAPollComesAsRealtimeAndCancelEndsTheNextPoll)
{
    // The long hold keeps the first poll open while the key is notified, so it arrives as
    // Realtime.
    setHold(600000);
    startListening();
    notify("recv_key", "200001");
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_THAT(seen.entries(), ElementsAre(Notifications::Entry{Realtime, "200001", ""}));

    // The next poll is held for ten minutes; the cancel must not wait for it.
    ASSERT_TRUE(service.waitForRequests("/push/v1/sub", 2));
    // The second poll is still held when stop() cancels, yet the run ends with 258 after the one
    // Realtime event.
    EXPECT_THAT(stop(), ElementsAre(Realtime, 258));
}

TEST_F(PushListener, QuietPollsAreReissuedWithoutComplaint)
{
    // With a 20 ms hold the double ends each poll with a 504 well inside the listener's limit of
    // about a second, so four polls follow quickly. With 600000 ms the listener's own limit ends
    // each poll, and two polls take about two seconds.
    const struct
    {
        const char* name;
        // How long the double holds a poll; the listener's own limit is about
        // a second here.
        int holdMs;
        size_t polls;
    } cases[] = {
        {"the push server answers 504", 20, 4},
        {"the listener's time limit runs out", 600000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setHold(c.holdMs);
        PushListenerTask listener(true);
        RecordingListener listenerEvents;
        Notifications listenerSeen;
        prepare(listener, credential, listenerEvents);
        listenerSeen.attach(listenerEvents);
        const size_t before = polls();
        listener.start();
        // Proves reissue: at least c.polls new polls must appear before any key is sent.
        ASSERT_TRUE(service.waitForRequests("/push/v1/sub", before + c.polls));

        notify("recv_key", "300001");
        ASSERT_TRUE(listenerSeen.waitFor(1));
        EXPECT_EQ(listenerSeen.entries()[0].key, "300001");
        listener.cancel();
        ASSERT_TRUE(listenerEvents.waitFinished());
        listener.join();
        EXPECT_EQ(listenerEvents.codes().back(), 258);
        // Neither way of ending a quiet poll counts as a listener error.
        EXPECT_EQ(log.count("push listener error\n"), 0u);
    }
}

TEST_F(PushListener, PassingFailuresNeverEndTheListening)
{
    // Script steps: pass lets the double answer as usual, drop gives a dropped answer, and
    // raw_body answers with non-JSON text.
    Json::Value pass(Json::objectValue);
    pass["pass"] = true;
    Json::Value dropped(Json::objectValue);
    dropped["drop"] = true;
    Json::Value text(Json::objectValue);
    text["raw_body"] = "<html>busy</html>";

    const struct
    {
        const char* name;
        const char* path;
        Json::Value script;
    } cases[] = {
        {"fetch after a poll answered 502", "/push/v1/get", steps({pass, step(502)})},
        {"fetch after a poll dropped", "/push/v1/get", steps({pass, dropped})},
        {"fetch after a poll answered with text", "/push/v1/get", steps({pass, text})},
        {"poll answered 502", "/push/v1/sub", steps({step(502)})},
        {"poll dropped", "/push/v1/sub", steps({dropped})},
    };
    setHold(600000);
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh device, because a canceled listener's poll stays held and could
        // take this case's scripted step (see pollHeld).
        const std::string device = "dev-case-" + std::to_string(++caseNumber);
        DeviceCredential caseCredential;
        registerDevice(caseCredential, device);
        service.script(c.path, c.script);
        // Each case must add exactly one listener error to the log, whatever came before.
        const size_t errorsBefore = log.count("push listener error\n");
        PushListenerTask listener(true);
        RecordingListener listenerEvents;
        Notifications listenerSeen;
        prepare(listener, caseCredential, listenerEvents);
        listenerSeen.attach(listenerEvents);
        const size_t before = polls();
        listener.start();
        ASSERT_TRUE(service.waitForRequests("/push/v1/sub", before + 1));

        notify("recv_key", "400001", std::string(), device);
        ASSERT_TRUE(listenerSeen.waitFor(1));
        // Still listening: a later key arrives too.
        notify("recv_key", "400002", std::string(), device);
        ASSERT_TRUE(listenerSeen.waitFor(2));
        std::vector<std::string> keys;
        for (const auto& e : listenerSeen.entries())
            keys.push_back(e.key);
        EXPECT_THAT(keys, ElementsAre("400001", "400002"));
        // The single failure is logged once, and both keys still arrived.
        EXPECT_EQ(log.count("push listener error\n"), errorsBefore + 1);

        // Cancel only once the poll is held, so no stray poll of this case is left to consume the
        // next case's script.
        ASSERT_TRUE(pollHeld(device));
        listener.cancel();
        ASSERT_TRUE(listenerEvents.waitFinished());
        listener.join();
        EXPECT_EQ(listenerEvents.codes().back(), 258);
    }
}

TEST_F(PushListener, ARefusedFetchEndsTheListening)
{
    Json::Value pass(Json::objectValue);
    pass["pass"] = true;
    // The first fetch passes; the fetch after the poll gets a 404, and the run ends with 259 as
    // its only code, before any notification event.
    service.script("/push/v1/get", steps({pass, step(404)}));
    setHold(600000);
    startListening();
    notify("recv_key", "500001");
    ASSERT_TRUE(events.waitFinished());
    task.join();
    EXPECT_THAT(events.codes(), ElementsAre(259));
}

TEST_F(PushListener, ARejectedTokenIsRenewedAndTheListeningGoesOn)
{
    setHold(600000);
    startListening();
    const std::string oldToken = credential.accessToken();
    // Invalidates the double's current tokens, so the listener's next authorized request is
    // rejected.
    service.expireTokens();
    // The poll returns with the key; fetching it is refused, the token is
    // renewed, and the new run's first fetch delivers the key.
    notify("recv_key", "600001");
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(seen.entries()[0].key, "600001");
    // The renewal is written into the shared credential object.
    EXPECT_NE(credential.accessToken(), oldToken);
    // The renewed run fetched before it told of the first key, so the next
    // key meets a poll.
    notify("recv_key", "600002");
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(seen.entries()[1], (Notifications::Entry{Realtime, "600002", ""}));
    // The first key is reported as ReceiveKey because the renewed run fetched it, and the second
    // as Realtime because it met an open poll.
    EXPECT_THAT(stop(), ElementsAre(2562, ReceiveKey, Realtime, 258));
}

TEST_F(PushListener, SecretsNeverReachTheLog)
{
    service.addUser("carol", "pw-of-carol");
    DeviceCredential fresh;
    fresh.setUser("carol", "pw-of-carol");
    PushListenerTask once(false);
    // A run with a user set on a fresh credential puts device and user secrets into play before
    // the log is searched.
    EXPECT_EQ(run(once, fresh).back(), 257);

    std::vector<std::string> secrets = {fresh.devicePassword(), "pw-of-carol"};
    for (const std::string& token : service.state()["tokens"].getMemberNames())
        secrets.push_back(token);
    // Two passwords plus at least a device token and a user token.
    ASSERT_GE(secrets.size(), 4u) << "device token and user token";
    bool sawRequests = false;
    for (const std::string& line : log.lines()) {
        // Confirms request logging was on, so finding no secrets means something.
        sawRequests = sawRequests || line.rfind("[REQ] ", 0) == 0;
        for (const std::string& secret : secrets) {
            ASSERT_FALSE(secret.empty());
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(sawRequests);
}

TEST_F(PushListener, AKeyPushedByAnotherDeviceArrivesWhileListening)
{
    DeviceCredential sender;
    registerDevice(sender, "dev-sender");
    setHold(600000);
    startListening();

    // The listener's device dev-a is the push target, so the key arrives through the open poll.
    const std::string number = createKey(sender)["key"].asString();
    PushKeyTask push(std::wstring(number.begin(), number.end()), "dev-a", L"",
                     std::vector<unsigned char>());
    EXPECT_EQ(run(push, sender), std::vector<int>{257});
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(seen.entries()[0], (Notifications::Entry{Realtime, number, ""}));
    EXPECT_THAT(stop(), ElementsAre(Realtime, 258));
}
