// The double's push server, key-push, device-list and nearby endpoints,
// checked over real HTTP on loopback.

#include "ChildProcess.h"
#include "LoopbackHttp.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>

using namespace ParceloraTest;
using Reply = LoopbackHttp::Reply;

namespace {

// Parses text through Reply::json, so expected values are built the same way as parsed answers and
// compare equal.
Json::Value parse(const std::string& text)
{
    Reply r;
    r.body = text;
    return r.json();
}

// Fixture around a new double for each test. login yields a token, api calls the key-guarded API,
// and push calls the push server with nothing but a bearer token.
class PushServiceTest : public ::testing::Test
{
protected:
    // A device the double knows and a token for it (a user token when a user
    // is given).
    std::string login(const std::string& deviceId, const std::string& userId = std::string())
    {
        // A device's password is always "pw-" plus its id, and a user's is "pw-" plus the user id.
        // The Basic header below depends on this.
        service.addDevice(deviceId, "pw-" + deviceId);
        std::string path = "auth/device";
        std::string body;
        // A user token also needs the device's Basic credential; the JSON body carries the user's
        // id and password. The body is built by joining strings, so ids must not need JSON
        // escaping.
        if (!userId.empty()) {
            service.addUser(userId, "pw-" + userId);
            path = "auth/user";
            body = R"({"user_id":")" + userId + R"(","password":"pw-)" + userId + "\"}";
        }
        Reply r =
            LoopbackHttp::call("POST", service.apiUrl() + path, body,
                               {"Velkaro-Key: " + service.apiKey(),
                                "Authorization: Basic " + base64(deviceId + ":pw-" + deviceId)});
        // EXPECT rather than ASSERT, since gtest allows ASSERT only in functions that return void.
        // On failure the test goes on with whatever token the answer held.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["access_token"].asString();
    }

    // Reports a profile, as every client does once authenticated.
    void describe(const std::string& token, const std::string& profile)
    {
        // device/update stores the profile fields that the query, device-list and search answers
        // read later.
        EXPECT_EQ(api("device/update", token, profile).status, 200);
    }

    // Every API call here is a POST with the API key and a JSON content type. An empty token
    // leaves out Authorization, which the refusal table uses for its 401 case.
    Reply api(const std::string& path, const std::string& token, const std::string& body = "")
    {
        std::vector<std::string> headers = {"Velkaro-Key: " + service.apiKey(),
                                            "Content-Type: application/json"};
        if (!token.empty())
            headers.push_back("Authorization: Bearer " + token);
        return LoopbackHttp::call("POST", service.apiUrl() + path, body, headers);
    }

    // Push calls carry no API key and no body. An optional cancel flag lets a thread abort a held
    // poll.
    Reply push(const std::string& what, const std::string& token,
               const std::atomic<bool>* cancel = nullptr)
    {
        std::vector<std::string> headers;
        if (!token.empty())
            headers.push_back("Authorization: Bearer " + token);
        return LoopbackHttp::call("POST", service.pushUrl() + what, "", headers, cancel);
    }

    // hold_ms sets how long a sub poll waits for a notification before the double answers 504.
    void setHold(int ms)
    {
        Json::Value body(Json::objectValue);
        body["hold_ms"] = ms;
        service.control("POST", "push/hold", body);
    }

    // Two files of 10 and 5 bytes, so the pushed-key query later reports file_number 2 and
    // file_size 15.
    std::string createKey(const std::string& token)
    {
        Reply r = api("key/create", token,
                      R"({"mode":"hybrid","file":[{"name":"a","size":10},{"name":"b","size":5}]})");
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["key"].asString();
    }

    TestService service;
};

} // namespace

TEST_F(PushServiceTest, ThePushServerTakesOnlyBearerTokensAndNoApiKey)
{
    // Neither a missing token nor Basic credentials get through the push server.
    const std::string token = login("dev-p");
    EXPECT_EQ(push("get", "").status, 401);
    EXPECT_EQ(LoopbackHttp::call("POST", service.pushUrl() + "get", "",
                                 {"Authorization: Basic " + base64("dev-p:pw-dev-p")})
                  .status,
              401);
    Reply r = push("get", token);
    EXPECT_EQ(r.status, 200);
    // An empty array from get means nothing is waiting on the channel.
    EXPECT_EQ(r.json(), Json::Value(Json::arrayValue));
    // Unknown push actions answer 404.
    EXPECT_EQ(push("nothing", token).status, 404);
}

TEST_F(PushServiceTest, APollIsHeldUntilANotificationWaitsAndGetHandsItOverOnce)
{
    const std::string token = login("dev-p");
    // A ten-minute hold keeps the poll open far longer than the test lasts, so only a notification
    // can end it.
    setHold(600000);
    auto held = std::async(std::launch::async, [&] { return push("sub", token); });
    // Waiting until the double has recorded the poll makes sure the notification wakes a poll that
    // is being held, not one that arrives later.
    ASSERT_TRUE(service.waitForRequests("/push/v1/sub", 1));
    // A zero-length wait_for checks, without blocking, that the poll is still unanswered.
    ASSERT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    Json::Value note(Json::objectValue);
    note["device_id"] = "dev-p";
    note["action"] = "recv_key";
    note["key"] = "111111";
    service.control("POST", "push/notify", note);
    Reply woken = held.get();
    EXPECT_EQ(woken.status, 200);
    EXPECT_EQ(woken.json()["key"], "111111");

    // The note object is reused, so this notification keeps device_id "dev-p" and key "111111" and
    // adds peer_device_id.
    note["action"] = "peer_recv_completed";
    note["peer_device_id"] = "dev-q";
    service.control("POST", "push/notify", note);
    // Another device's channel stays its own.
    EXPECT_EQ(push("get", login("dev-other")).json(), Json::Value(Json::arrayValue));
    // The recv_key that woke the held poll is still listed. sub answered without taking it off the
    // channel, and get returns every waiting notification in order.
    EXPECT_EQ(
        push("get", token).json(),
        parse(R"([{"action":"recv_key","key":"111111"},)"
              R"({"action":"peer_recv_completed","key":"111111","peer_device_id":"dev-q"}])"));
    // get empties the channel, so a second get finds nothing.
    EXPECT_EQ(push("get", token).json(), Json::Value(Json::arrayValue));

    // Something already waiting answers the poll at once, without a "key"
    // when it is not a pushed key.
    note["action"] = "upload";
    service.control("POST", "push/notify", note);
    // The hold is still ten minutes, yet this sub returns at once because a notification is
    // already waiting.
    Reply at = push("sub", token);
    EXPECT_EQ(at.status, 200);
    EXPECT_FALSE(at.json().isMember("key"));
}

TEST_F(PushServiceTest, AQuietPollEndsWith504AfterTheHoldTime)
{
    const std::string token = login("dev-p");
    // A 30 ms hold lets the quiet poll end quickly with 504 and a JSON error.
    setHold(30);
    Reply r = push("sub", token);
    EXPECT_EQ(r.status, 504);
    EXPECT_TRUE(r.json()["error"].isString());
    EXPECT_EQ(service.control("GET", "push")["hold_ms"], 30);

    for (const char* bad : {R"({"hold_ms":-1})", R"({"hold_ms":"5"})", "{}"}) {
        SCOPED_TRACE(bad);
        // These go straight over HTTP rather than through service.control, which throws on a
        // refusal (the update test shows this), so the 400 status can be read.
        Reply refused = LoopbackHttp::call("POST", service.baseUrl() + "/control/push/hold", bad);
        EXPECT_EQ(refused.status, 400);
    }
    service.reset();
    // After reset the hold is back at its default of 55000 ms.
    EXPECT_EQ(service.control("GET", "push")["hold_ms"], 55000);
}

TEST_F(PushServiceTest, APushedKeyLandsOnTheTargetsChannelAndOnlyTheTargetSeesIt)
{
    // The sender owns the key, the target receives it, and the stranger stands for any other
    // device.
    const std::string sender = login("dev-s");
    const std::string target = login("dev-t");
    const std::string stranger = login("dev-x");
    // This profile is what the target later sees in the query answer.
    describe(sender, R"({"profile_name":"Anna","os_type":"windows","model_number":"T480"})");
    const std::string key = createKey(sender);

    // All refusals run before the real push. The get below expects exactly one notification, so
    // none of them may leave anything on the target's channel.
    const struct
    {
        const char* name;
        std::string path;
        std::string token;
        std::string body;
        long status;
    } refusals[] = {
        {"unknown key", "key/push/000000/dev-t", sender, "", 404},
        {"someone else's key", "key/push/" + key + "/dev-t", stranger, "", 404},
        {"unknown device", "key/push/" + key + "/dev-nobody", sender, "", 404},
        {"comment not text", "key/push/" + key + "/dev-t", sender, R"({"comment":5})", 400},
        {"no token", "key/push/" + key + "/dev-t", "", "", 401},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(api(r.path, r.token, r.body).status, r.status);
    }

    // The comment and thumbnail sent with the push come back in the target's query.
    Reply pushed =
        api("key/push/" + key + "/dev-t", sender, R"({"comment":"hi","thumbnail":"/9j/4A"})");
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(pushed.json()["received_device_id"], "dev-t");
    EXPECT_EQ(push("get", target).json(), parse(R"([{"action":"recv_key","key":")" + key + "\"}]"));

    Reply query = api("key/push/query/" + key, target);
    ASSERT_EQ(query.status, 200) << query.body;
    const Json::Value info = query.json();
    EXPECT_EQ(info["key"], key);
    EXPECT_EQ(info["file_number"], 2);
    // 15 is the sum of the file sizes 10 and 5 given in createKey.
    EXPECT_EQ(info["file_size"], 15);
    EXPECT_EQ(info["comment"], "hi");
    EXPECT_EQ(info["thumbnail"], "/9j/4A");
    EXPECT_FALSE(info.isMember("thumbnail_url")) << "the key has no thumbnail of its own";
    EXPECT_EQ(info["device_id"], "dev-s");
    EXPECT_EQ(info["profile_name"], "Anna");
    // device_name is taken from the profile's model_number.
    EXPECT_EQ(info["device_name"], "T480");
    EXPECT_EQ(info["os_type"], "windows");
    EXPECT_GT(info["expires_time"].asInt64(), info["sent_time"].asInt64());
    // Only the target may query the pushed key. Any other device gets 404, as if the key did not
    // exist.
    EXPECT_EQ(api("key/push/query/" + key, stranger).status, 404);

    // "maybe" is not an accepted reply status and gets 400. A device other than the target gets
    // 404.
    EXPECT_EQ(api("key/push/reply/" + key, target, R"({"status":"maybe"})").status, 400);
    EXPECT_EQ(api("key/push/reply/" + key, stranger, R"({"status":"accept"})").status, 404);
    EXPECT_EQ(api("key/push/reply/" + key, target, R"({"status":"ignore"})").status, 200);
    // The target's "ignore" is stored with the pushed key, as the control view shows.
    EXPECT_EQ(service.control("GET", "pushed-keys")[0]["reply"], "ignore");

    // Only the sender may delete the key. After that, search and query both miss, and a second
    // delete answers 404.
    EXPECT_EQ(api("key/delete/" + key, target).status, 404);
    EXPECT_EQ(api("key/delete/" + key, sender).status, 200);
    EXPECT_EQ(api("key/search/" + key, target).status, 404);
    EXPECT_EQ(api("key/push/query/" + key, target).status, 404);
    EXPECT_EQ(api("key/delete/" + key, sender).status, 404);
}

TEST_F(PushServiceTest, AFinishedDownloadIsToldToTheSenderOnce)
{
    const std::string sender = login("dev-s");
    login("dev-r");
    // A direct key with no files is enough for the transfer exchange.
    const Reply created = api("key/create", sender, R"({"mode":"direct","file":[]})");
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string key = created.json()["key"].asString();
    const std::string done = R"({"key":")" + key + R"(","state":"complete"})";
    // The transfer endpoints sit outside /api/v1 and take the device's Basic credential, with no
    // token and no API key. Both sides send the same "complete" body.
    auto exchange = [&](const char* side, const std::string& device) {
        return LoopbackHttp::call("POST", service.baseUrl() + "/transfer/ts1/" + side, done,
                                  {"Authorization: Basic " + base64(device + ":pw-" + device)});
    };

    // The sender's exchange runs on another thread. The test waits until the double has recorded
    // it, so the sender is known to be in before the receiver reports.
    auto senderSide = std::async(std::launch::async, [&] { return exchange("send", "dev-s"); });
    ASSERT_TRUE(service.waitForRequests("/transfer/ts1/send", 1));
    EXPECT_EQ(exchange("recv", "dev-r").json()["state"], "complete");
    EXPECT_EQ(senderSide.get().json()["state"], "complete");
    // The receiver asking again is no new news.
    EXPECT_EQ(exchange("recv", "dev-r").json()["state"], "complete");

    // The sender gets exactly one peer_recv_completed naming the receiver, even though the
    // receiver reported twice.
    EXPECT_EQ(push("get", sender).json(), parse(R"([{"action":"peer_recv_completed","key":")" +
                                                key + R"(","peer_device_id":"dev-r"}])"));
    // login is called again here only to get a token for dev-r. dev-r's own channel stays empty.
    EXPECT_EQ(push("get", login("dev-r")).json(), Json::Value(Json::arrayValue));
}

TEST_F(PushServiceTest, TheAccountListsTheDevicesLoggedInToItAndFriendsAreFoundById)
{
    // Two devices log in as the same user. The third holds only a device token.
    const std::string first = login("dev-1", "alice");
    const std::string second = login("dev-2", "alice");
    const std::string deviceOnly = login("dev-3");
    describe(first, R"({"profile_name":"One","os_type":"windows","push_id":"p1"})");

    // The device list needs a user token; a device token gets 401.
    EXPECT_EQ(api("user/device/list", deviceOnly).status, 401);
    Reply list = api("user/device/list", second);
    ASSERT_EQ(list.status, 200) << list.body;
    const Json::Value devices = list.json()["device"];
    ASSERT_EQ(devices.size(), 2u);
    // Devices come in login order. has_pushid reflects whether a push_id was reported, and
    // profile_url is empty when none was given.
    EXPECT_EQ(devices[0]["device_id"], "dev-1");
    EXPECT_EQ(devices[0]["profile_name"], "One");
    EXPECT_EQ(devices[0]["has_pushid"], true);
    EXPECT_EQ(devices[0]["profile_url"], "");
    EXPECT_EQ(devices[1]["device_id"], "dev-2");
    EXPECT_EQ(devices[1]["has_pushid"], false);

    // Logging out takes the device off the account's list.
    EXPECT_EQ(api("auth/logout", first).status, 200);
    // After dev-1 logs out, only dev-2 is left on the list.
    EXPECT_EQ(api("user/device/list", second).json()["device"].size(), 1u);

    // friend/search works with a device token. It answers in the order the ids were asked and
    // skips unknown ones, so three ids asked give two answers.
    Reply found = api("friend/search", deviceOnly, R"({"device":["dev-2","dev-none","dev-1"]})");
    ASSERT_EQ(found.status, 200);
    ASSERT_EQ(found.json()["device"].size(), 2u);
    EXPECT_EQ(found.json()["device"][0]["device_id"], "dev-2");
    EXPECT_EQ(found.json()["device"][1]["device_id"], "dev-1");
    // A null list gives an empty answer, while a single string in place of a list is refused with
    // 400.
    EXPECT_EQ(api("friend/search", deviceOnly, R"({"device":null})").json()["device"],
              Json::Value(Json::arrayValue));
    EXPECT_EQ(api("friend/search", deviceOnly, R"({"device":"dev-1"})").status, 400);
}

TEST_F(PushServiceTest, DevicesPublishedOnTheSameNetworkSeeEachOther)
{
    const std::string a = login("dev-a");
    const std::string b = login("dev-b");
    const std::string c = login("dev-c");
    const std::string d = login("dev-d");
    // Collects the device ids of a nearby answer, in answer order.
    auto ids = [](const Reply& r) {
        std::vector<std::string> out;
        const Json::Value answer = r.json();
        for (const Json::Value& dev : answer["device"])
            out.push_back(dev["device_id"].asString());
        return out;
    };
    using Ids = std::vector<std::string>;

    Reply published = api("device/nearby/publish", a, R"({"device_ip":"10.1.2.3"})");
    ASSERT_EQ(published.status, 200);
    EXPECT_EQ(published.json()["timeout"], 600);
    // b is in the same 10.1.2.x range as a and c but published a bssid. In the searches below it
    // is found only through that bssid, never through its address.
    api("device/nearby/publish", b, R"({"device_ip":"10.1.2.200","bssid":"aa:bb:cc:00:11:22"})");
    api("device/nearby/publish", c, R"({"device_ip":"10.1.2.4"})");

    // Each row lists the ids expected, in answer order. Preferred ids come first, the searcher
    // itself is left out, and a search with neither an address nor a bssid finds nothing.
    const struct
    {
        const char* name;
        std::string token;
        std::string body;
        Ids found;
    } searches[] = {
        {"same /24", d, R"({"device_ip":"10.1.2.77","prefer_ids":null})", {"dev-a", "dev-c"}},
        {"preferred first",
         d,
         R"({"device_ip":"10.1.2.77","prefer_ids":["dev-c"]})",
         {"dev-c", "dev-a"}},
        {"not oneself", a, R"({"device_ip":"10.1.2.3"})", {"dev-c"}},
        {"other subnet", d, R"({"device_ip":"10.1.3.3"})", {}},
        {"same access point",
         d,
         R"({"device_ip":"172.16.0.9","bssid":"aa:bb:cc:00:11:22"})",
         {"dev-b"}},
        {"no network facts", d, "{}", {}},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.name);
        Reply r = api("device/nearby/search", s.token, s.body);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(ids(r), s.found);
    }
    // prefer_ids must be a list or null; a bare string gets 400.
    EXPECT_EQ(api("device/nearby/search", d, R"({"prefer_ids":"dev-a"})").status, 400);

    // close withdraws a's publication, so only c is found afterwards. The control view of nearby
    // is an object keyed by device id.
    EXPECT_EQ(api("device/nearby/close", a).status, 200);
    EXPECT_EQ(ids(api("device/nearby/search", d, R"({"device_ip":"10.1.2.77"})")), Ids{"dev-c"});
    EXPECT_TRUE(service.control("GET", "nearby").isMember("dev-c"));
    service.reset();
    // reset clears every publication.
    EXPECT_EQ(service.control("GET", "nearby"), Json::Value(Json::objectValue));
}

TEST(PushServiceCommandLine, AHeldPollDoesNotKeepTheDoubleFromEnding)
{
    // This test runs the double's binary as its own child process, without the fixture, so that it
    // can send it a signal.
    ChildProcess double_(TestEnvironment::binDir() + "/parcelora-testservice", {});
    // The double prints its base URL on a line starting with "http", and that line becomes base.
    auto line = double_.waitForLine([](const std::string& l) { return l.rfind("http", 0) == 0; });
    ASSERT_TRUE(line);
    const std::string base = *line;
    // Without the TestService helpers, setup goes through the control endpoints directly: add a
    // device, log it in with the default key, then set a ten-minute hold.
    LoopbackHttp::call("POST", base + "/control/devices", R"({"device_id":"d","password":"p"})");
    Reply auth = LoopbackHttp::call("POST", base + "/api/v1/auth/device", "",
                                    {std::string("Velkaro-Key: ") + TestService::DefaultApiKey,
                                     "Authorization: Basic " + base64("d:p")});
    const std::string token = auth.json()["access_token"].asString();
    LoopbackHttp::call("POST", base + "/control/push/hold", R"({"hold_ms":600000})");

    auto held = std::async(std::launch::async, [&] {
        return LoopbackHttp::call("POST", base + "/push/v1/sub", "",
                                  {"Authorization: Bearer " + token});
    });
    // Wait until the poll is in.
    ASSERT_TRUE(waitUntil([&] {
        // Polls the request log until the sub poll is recorded, so the signal arrives while the
        // poll is held.
        return !LoopbackHttp::call("GET", base + "/control/requests?path=/push/v1/sub")
                    .json()
                    .empty();
    }));
    // SIGTERM must end the double with exit code 0 even while the poll is open. The poll then ends
    // with status 0, meaning no HTTP answer came.
    double_.signal(SIGTERM);
    EXPECT_EQ(double_.waitForExit(), 0);
    EXPECT_EQ(held.get().status, 0) << "closed without an answer";
}
