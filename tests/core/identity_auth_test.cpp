/*
 * Tests the authentication that AuthBaseTask runs before a task's own request, against the
 * TestService double: registering or reusing a device, logging in a stored user, renewing refused
 * tokens and turning failures into codes. ProbeTask is the task under test, whose request() posts
 * to the double's echo path or logs out, while TestOption and OneWiredAdapter supply the fixed
 * device description registration must carry. The Authentication fixture starts a task, waits for
 * its finish event, joins it, and keeps the codes plus the device ids and tokens copied from
 * preparation events. Checks then read back the double's recorded requests, their headers and
 * bodies, and its token table. Several tests hook the log handlers to change a shared credential
 * at a chosen moment of a run.
 */
#include "RecordingListener.h"
#include "TestService.h"

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/rest/NetworkFacts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace Velkaro;
using ParceloraTest::TestService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// An authenticated task whose own exchange is the double's echo, which takes a
// valid token and refuses an expired one; or, as a log-out, the log-out step.
class ProbeTask : public AuthBaseTask
{
public:
    // Echo posts a probe to the double's echo path; Logout calls logoutUser() instead.
    enum class Work
    {
        Echo,
        Logout
    };

    // needsLogin feeds requiresLogin(), which decides whether a run without a logged-in user stops
    // with 517.
    explicit ProbeTask(Work work = Work::Echo, bool needsLogin = false)
        : m_work(work), m_needsLogin(needsLogin)
    {
    }
    // request() reads the derived members, and these are destroyed before any base destructor
    // runs, so the worker is stopped and joined here first.
    ~ProbeTask() override { stopAndJoin(); }

    bool requiresLogin() const override { return m_needsLogin; }

    // What the echo answered; tests read the device_id and user_id it reports to see which token
    // the request carried.
    Json::Value answer;

protected:
    int request() override
    {
        if (m_work == Work::Logout)
            return logoutUser();
        Json::Value body(Json::objectValue);
        body["probe"] = true;
        // The body is only a marker; checks look at the headers and the echoed identity, not at
        // the payload.
        return requestWithRetry(makeUrl("echo"), body, answer);
    }
    const char* taskName() const override { return "task_probe"; }

private:
    Work m_work;
    bool m_needsLogin;
};

// Supplies fixed values for the device description: the double's API address, a push id, and a
// profile name with non-ASCII characters.
class TestOption : public AuthBaseTask::Option
{
public:
    explicit TestOption(std::string url) : m_url(std::move(url)) {}
    std::string apiUrl() const override { return m_url; }
    std::string pushId() const override { return "push-7f3a"; }
    std::wstring profileName() const override { return L"B\u00fcro-PC \u2713"; }

private:
    std::string m_url;
};

// Replaces the real network query with one adapter that is up and has a fixed IPv4 address and
// MAC, so mac_address and device_uid are predictable.
class OneWiredAdapter : public NetworkFacts
{
public:
    std::optional<std::vector<NetworkAdapter>> adapters() const override
    {
        NetworkAdapter eth;
        eth.name = "eth0";
        eth.up = true;
        eth.ipv4 = {"192.168.20.5"};
        eth.mac = std::array<unsigned char, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        return std::vector<NetworkAdapter>{eth};
    }
};

// The adapter's six MAC bytes as uppercase hex pairs joined by colons; device_uid is expected to
// be md5Hex of this text.
const char* const MacText = "00:1A:2B:3C:4D:5E";

// What a run reported: its codes, and the texts that the preparation events
// pointed to, copied while they were delivered.
struct Outcome
{
    // Every code the listener recorded, in order.
    std::vector<int> codes;
    // Text of each 2561 event, one per registration.
    std::vector<std::string> deviceIds;
    // Text of each 2562 event, one per token stored.
    std::vector<std::string> tokens;
};

class Authentication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseTask::setApiKey(service.apiKey().c_str());
        Delays::setDivisor(100);
        // The fake adapter serves the whole test; TearDown installs nullptr again.
        NetworkFacts::install(std::make_shared<OneWiredAdapter>());
    }
    void TearDown() override
    {
        // Some tests install log hooks that capture locals by reference; clearing them keeps those
        // hooks from running in later tests.
        BaseTask::setLogHandlers(nullptr, nullptr);
        NetworkFacts::install(nullptr);
        Delays::setDivisor(1);
    }

    void prepare(AuthBaseTask& task, DeviceCredential& credential, RecordingListener& events,
                 Outcome& run)
    {
        // The credential and option are only pointed to, so the caller's objects must outlive the
        // run.
        task.setCredential(&credential);
        task.setOption(&option);
        // Only type 10 events with 2561 or 2562 are read as strings; every other event is left to
        // RecordingListener alone.
        events.onEvent = [&run](int type, int code, const void* param) {
            if (type == 10 && code == 2561)
                run.deviceIds.push_back(*static_cast<const std::string*>(param));
            if (type == 10 && code == 2562)
                run.tokens.push_back(*static_cast<const std::string*>(param));
        };
        task.listener = events.hook();
    }

    Outcome runTask(AuthBaseTask& task, DeviceCredential& credential)
    {
        Outcome run;
        RecordingListener events;
        prepare(task, credential, events, run);
        task.start();
        // Codes are read only after join, so no event is still arriving while they are copied.
        EXPECT_TRUE(events.waitFinished());
        task.join();
        run.codes = events.codes();
        return run;
    }

    // The paths below the API that the double saw, in order, from the
    // request numbered `from` on.
    std::vector<std::string> apiPaths(Json::ArrayIndex from = 0)
    {
        // Collects paths from request number from on; e.g. passing a count taken earlier skips
        // everything a warm-up sent.
        std::vector<std::string> paths;
        const Json::Value all = service.requests();
        for (Json::ArrayIndex i = from; i < all.size(); ++i)
            paths.push_back(all[i]["path"].asString().substr(std::string("/api/v1/").size()));
        return paths;
    }
    Json::ArrayIndex requestCount() { return service.requests().size(); }

    // The index-th request on the path, counting from 0; the test fails when fewer were recorded.
    Json::Value sent(const std::string& path, Json::ArrayIndex index = 0)
    {
        Json::Value all = service.requests("/api/v1/" + path);
        EXPECT_GT(all.size(), index) << path;
        return all[index];
    }

    static Json::Value bodyOf(const Json::Value& recorded)
    {
        Json::Value body;
        EXPECT_TRUE(jsonParse(recorded["body"].asString(), body)) << recorded["body"];
        return body;
    }

    static std::string authorization(const Json::Value& recorded)
    {
        // "" when the request carried no authorization header, as registration does.
        return recorded["headers"].get("authorization", "").asString();
    }

    // A credential that holds a device the double knows and a valid token.
    void authenticatedDevice(DeviceCredential& credential)
    {
        // The double knows the device beforehand, so the warm-up only authenticates: one 2562 and
        // success, no 2561.
        service.addDevice("dev-known", "pw-known");
        credential.setDevice("dev-known", "pw-known");
        ProbeTask warmUp;
        ASSERT_THAT(runTask(warmUp, credential).codes, ElementsAre(2562, 257));
        ASSERT_FALSE(credential.accessToken().empty());
    }

    TestService service;
    // Declared after service, which must be constructed before its apiUrl() is read here.
    TestOption option{service.apiUrl()};
};

} // namespace

TEST_F(Authentication, AFreshCredentialRegistersAuthenticatesAndReportsTheDevice)
{
    DeviceCredential credential;
    ProbeTask task;
    const Outcome run = runTask(task, credential);

    EXPECT_THAT(run.codes, ElementsAre(2561, 2562, 257));
    // Registration, device authentication and the device update all come before the task's own
    // echo.
    EXPECT_THAT(apiPaths(), ElementsAre("device/create", "auth/device", "device/update", "echo"));
    const DeviceCredential::Snapshot filled = credential.snapshot();
    ASSERT_FALSE(filled.deviceId.empty());
    EXPECT_FALSE(filled.devicePassword.empty());
    // Each reported text is what the credential ended up holding.
    EXPECT_THAT(run.deviceIds, ElementsAre(filled.deviceId));
    EXPECT_THAT(run.tokens, ElementsAre(filled.accessToken));
    EXPECT_TRUE(service.state()["devices"].isMember(filled.deviceId));

    // Registration goes out with the API key alone and describes the device.
    const Json::Value create = sent("device/create");
    // The registration has no authorization header; the API key header alone identifies the
    // caller.
    EXPECT_EQ(authorization(create), "");
    EXPECT_EQ(create["headers"]["velkaro-key"].asString(), service.apiKey());
    const Json::Value description = bodyOf(create);
    // The wide profile name goes out as UTF-8.
    EXPECT_EQ(description["profile_name"].asString(), "B\xC3\xBCro-PC \xE2\x9C\x93");
    EXPECT_EQ(description["push_id"], "push-7f3a");
    EXPECT_EQ(description["os_type"], "windows");
    EXPECT_EQ(description["manufacturer"], "Microsoft");
    EXPECT_EQ(description["app_name"], "Parcelora");
    EXPECT_EQ(description["mac_address"], MacText);
    EXPECT_EQ(description["device_uid"], md5Hex(MacText));
    EXPECT_TRUE(description["task_time"].isIntegral());

    const Json::Value authDevice = sent("auth/device");
    // Device authentication sends Basic with the base64 of "id:password".
    EXPECT_EQ(authorization(authDevice),
              "Basic " + base64EncodeString(filled.deviceId + ":" + filled.devicePassword));
    EXPECT_EQ(bodyOf(authDevice)["device_uid"], md5Hex(MacText));

    const Json::Value update = bodyOf(sent("device/update"));
    EXPECT_EQ(update["profile_name"], description["profile_name"]);
    EXPECT_EQ(update["device_uid"], description["device_uid"]);
    // Both the device update and the echo carry the new token as Bearer.
    EXPECT_EQ(authorization(sent("device/update")), "Bearer " + filled.accessToken);
    EXPECT_EQ(authorization(sent("echo")), "Bearer " + filled.accessToken);
    // The echo answers with the device its token belongs to.
    EXPECT_EQ(task.answer["device_id"], filled.deviceId);
}

TEST_F(Authentication, AStoredDeviceOnlyAuthenticates)
{
    service.addDevice("dev-known", "pw-known");
    DeviceCredential credential("dev-known", "pw-known");
    ProbeTask task;
    const Outcome run = runTask(task, credential);

    // A known device: no registration, only the token event.
    EXPECT_THAT(run.codes, ElementsAre(2562, 257));
    EXPECT_THAT(apiPaths(), ElementsAre("auth/device", "device/update", "echo"));
    EXPECT_EQ(credential.deviceId(), "dev-known");
    EXPECT_THAT(run.tokens, ElementsAre(credential.accessToken()));
}

TEST_F(Authentication, AStoredDeviceTheServiceForgotRegistersAnew)
{
    DeviceCredential credential("dev-gone", "pw-gone");
    ProbeTask task;
    const Outcome run = runTask(task, credential);

    EXPECT_THAT(run.codes, ElementsAre(2561, 2562, 257));
    // The first auth/device is refused, so the task registers anew and authenticates again as the
    // new device.
    EXPECT_THAT(apiPaths(), ElementsAre("auth/device", "device/create", "auth/device",
                                        "device/update", "echo"));
    EXPECT_NE(credential.deviceId(), "dev-gone");
    EXPECT_THAT(run.deviceIds, ElementsAre(credential.deviceId()));
    // The old registration still travels with the new one.
    EXPECT_EQ(authorization(sent("device/create")),
              "Basic " + base64EncodeString("dev-gone:pw-gone"));
}

TEST_F(Authentication, ATaskNeedingAUserStopsBeforeItsRequestWhenNoneIsLoggedIn)
{
    DeviceCredential credential;
    ProbeTask task(ProbeTask::Work::Echo, true);
    const Outcome run = runTask(task, credential);

    // 517 follows the device preparation, and no echo is sent.
    EXPECT_THAT(run.codes, ElementsAre(2561, 2562, 517, 259));
    EXPECT_THAT(apiPaths(), ElementsAre("device/create", "auth/device", "device/update"));
    EXPECT_STREQ(task.codeName(517), "ERROR_REQUIRED_LOGIN");
}

TEST_F(Authentication, AStoredUserIsLoggedInAndARefusedOneForgotten)
{
    service.addUser("alice", "s3cret-Pass");
    {
        DeviceCredential credential;
        credential.setUser("alice", "s3cret-Pass");
        ProbeTask task(ProbeTask::Work::Echo, true);
        const Outcome run = runTask(task, credential);

        // A stored user adds a log-in after the device token: two 2562 events, device token then
        // user token.
        EXPECT_THAT(run.codes, ElementsAre(2561, 2562, 2562, 257));
        EXPECT_THAT(apiPaths(), ElementsAre("device/create", "auth/device", "auth/user",
                                            "device/update", "echo"));
        const Json::Value login = bodyOf(sent("auth/user"));
        EXPECT_EQ(login["user_id"], "alice");
        EXPECT_EQ(login["password"], "s3cret-Pass");
        // The user token replaced the device token and is what the task used.
        ASSERT_EQ(run.tokens.size(), 2u);
        EXPECT_EQ(credential.accessToken(), run.tokens[1]);
        EXPECT_EQ(task.answer["user_id"], "alice");
    }
    // Counted so the second block's paths can be read apart from the first block's.
    const Json::ArrayIndex before = requestCount();
    {
        DeviceCredential credential;
        credential.setUser("alice", "wrong");
        ProbeTask task;
        const Outcome run = runTask(task, credential);

        // The log-in is tried and refused, yet the run succeeds as the device: no error code, one
        // token.
        EXPECT_THAT(run.codes, ElementsAre(2561, 2562, 257));
        EXPECT_THAT(apiPaths(before), ElementsAre("device/create", "auth/device", "auth/user",
                                                  "device/update", "echo"));
        EXPECT_EQ(credential.userId(), "");
        EXPECT_EQ(credential.userPassword(), "");
        // The echo reports no user, so the device token was sent.
        EXPECT_TRUE(task.answer["user_id"].isNull());
    }
}

TEST_F(Authentication, LogOutDropsTheTokenTheServiceRevoked)
{
    service.addUser("alice", "s3cret-Pass");
    DeviceCredential credential;
    credential.setUser("alice", "s3cret-Pass");
    // A ProbeTask without needsLogin still logs in the stored user.
    ProbeTask login;
    ASSERT_THAT(runTask(login, credential).codes, ElementsAre(2561, 2562, 2562, 257));
    const std::string userToken = credential.accessToken();

    ProbeTask logout(ProbeTask::Work::Logout);
    // Success alone: the log-out run neither needs nor fetches a new token.
    EXPECT_THAT(runTask(logout, credential).codes, ElementsAre(257));
    EXPECT_EQ(authorization(sent("auth/logout")), "Bearer " + userToken);
    EXPECT_EQ(credential.accessToken(), "");
    EXPECT_FALSE(service.state()["tokens"].isMember(userToken));
}

TEST_F(Authentication, ARejectedTokenIsRenewedOnceAndTheRequestRepeated)
{
    DeviceCredential credential;
    authenticatedDevice(credential);
    const std::string oldToken = credential.accessToken();
    // Every token the double issued is refused from now on.
    service.expireTokens();
    const Json::ArrayIndex before = requestCount();

    ProbeTask task;
    const Outcome run = runTask(task, credential);

    EXPECT_THAT(run.codes, ElementsAre(2562, 257));
    // The refused echo, one renewal (authentication and device update), then the repeated echo.
    EXPECT_THAT(apiPaths(before), ElementsAre("echo", "auth/device", "device/update", "echo"));
    EXPECT_NE(credential.accessToken(), oldToken);
    // The warm-up's echo comes first; then the refused one and the repeat.
    EXPECT_EQ(authorization(sent("echo", 1)), "Bearer " + oldToken);
    EXPECT_EQ(authorization(sent("echo", 2)), "Bearer " + credential.accessToken());
}

TEST_F(Authentication, ATokenRejectedRightAfterRenewalEndsTheTask)
{
    DeviceCredential credential;
    authenticatedDevice(credential);
    Json::Value refusals(Json::arrayValue);
    refusals.append(Json::Value(Json::objectValue));
    refusals[0]["status"] = 401;
    // Two 401 answers: one for the first echo, one for the repeat after renewal.
    refusals.append(refusals[0]);
    service.script("/api/v1/echo", refusals);
    const Json::ArrayIndex before = requestCount();

    ProbeTask task;
    const Outcome run = runTask(task, credential);

    // Only one renewal: the second refusal ends the run with 518 and 259 instead of renewing
    // again.
    EXPECT_THAT(run.codes, ElementsAre(2562, 518, 259));
    EXPECT_THAT(apiPaths(before), ElementsAre("echo", "auth/device", "device/update", "echo"));
}

TEST_F(Authentication, ATokenAnotherTaskAlreadyRenewedIsKept)
{
    DeviceCredential credential;
    authenticatedDevice(credential);
    const std::string refused = credential.accessToken();
    // A second credential for the same device; its run obtains another valid token from the
    // double.
    DeviceCredential other("dev-known", "pw-known");
    ProbeTask otherTask;
    ASSERT_THAT(runTask(otherTask, other).codes, ElementsAre(2562, 257));
    const std::string renewed = other.accessToken();

    Json::Value refusal(Json::arrayValue);
    refusal.append(Json::Value(Json::objectValue));
    refusal[0]["status"] = 401;
    service.script("/api/v1/echo", refusal);
    // The renewal by another task lands while this task's refused request is
    // still on its way back.
    std::atomic<bool> replaced{false};
    // The hook sees every log line; the first response line for /echo puts the other task's token
    // into this credential, as if that task had renewed it meanwhile.
    BaseTask::setLogHandlers(
        [&](int, const char* text) {
            const std::string line(text);
            // rfind at position 0 tests for the prefix; exchange returns false only on the first
            // match, so the token is set once.
            if (line.rfind("[RES] ", 0) == 0 && line.find("/echo ") != std::string::npos &&
                !replaced.exchange(true))
                credential.setAccessToken(renewed);
        },
        nullptr);
    const Json::ArrayIndex before = requestCount();

    ProbeTask task;
    // The credential already holds a token other than the refused one, so the task repeats with it
    // instead of renewing: no 2562 and no auth/device.
    EXPECT_THAT(runTask(task, credential).codes, ElementsAre(257));
    EXPECT_THAT(apiPaths(before), ElementsAre("echo", "echo"));
    EXPECT_EQ(credential.accessToken(), renewed);
    const Json::Value echoes = service.requests("/api/v1/echo");
    ASSERT_GE(echoes.size(), 2u);
    EXPECT_EQ(authorization(echoes[echoes.size() - 2]), "Bearer " + refused);
    EXPECT_EQ(authorization(echoes[echoes.size() - 1]), "Bearer " + renewed);
}

TEST_F(Authentication, FailuresMapToErrorEvents)
{
    // Builds one scripted answer: a status and, when given, a parsed JSON body.
    auto answer = [](int status, const char* body = nullptr) {
        Json::Value step(Json::objectValue);
        step["status"] = status;
        if (body) {
            Json::Value parsed;
            jsonParse(body, parsed);
            step["body"] = parsed;
        }
        return step;
    };
    // Repeats a step n times, so each of up to n requests on the path gets it.
    auto times = [](const Json::Value& step, int n) {
        Json::Value steps(Json::arrayValue);
        for (int i = 0; i < n; ++i)
            steps.append(step);
        return steps;
    };
    Json::Value dropped(Json::objectValue);
    dropped["drop"] = true;
    // An answer whose body is raw text instead of JSON.
    Json::Value plainText(Json::objectValue);
    plainText["raw_body"] = "not json";

    const struct
    {
        const char* name;
        const char* path;
        Json::Value script;
        std::vector<int> codes;
        bool requestSent;
    } cases[] = {
        {"own request forbidden", "echo", times(answer(403), 1), {2561, 2562, 513, 259}, true},
        {"own request server error", "echo", times(answer(503), 3), {2561, 2562, 515, 259}, true},
        {"own request not json", "echo", times(plainText, 3), {2561, 2562, 514, 259}, true},
        {"own request not found", "echo", times(answer(404), 1), {2561, 2562, 259}, true},
        {"registration without password",
         "device/create",
         times(answer(200, R"({"device_id":"dev-x"})"), 1),
         {259},
         false},
        {"token answer without token",
         "auth/device",
         times(answer(200, "{}"), 1),
         {2561, 259},
         false},
        {"authentication unreachable", "auth/device", times(dropped, 3), {2561, 515, 259}, false},
        {"proxy refusal at device update",
         "device/update",
         times(answer(407), 3),
         {2561, 2562, 516, 259},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty double and a fresh credential, so every run begins with
        // device registration.
        service.reset();
        service.script(std::string("/api/v1/") + c.path, c.script);
        DeviceCredential credential;
        ProbeTask task;
        EXPECT_EQ(runTask(task, credential).codes, c.codes);
        // requestSent tells whether the run got as far as its own echo; the registration and
        // authentication cases must stop before it.
        EXPECT_EQ(service.requests("/api/v1/echo").size() > 0, c.requestSent);
    }
}

TEST_F(Authentication, AnApiKeyTheServiceRefusesIsReported)
{
    // A key the double does not accept.
    BaseTask::setApiKey("00000000000000000000000000000000");
    DeviceCredential credential;
    ProbeTask task;
    // The registration is refused with 513 and the run stops: nothing after device/create is sent
    // and no device id is kept.
    EXPECT_THAT(runTask(task, credential).codes, ElementsAre(513, 259));
    EXPECT_THAT(apiPaths(), ElementsAre("device/create"));
    EXPECT_EQ(credential.deviceId(), "");
}

TEST_F(Authentication, TasksSharingACredentialAuthenticateOnce)
{
    service.addDevice("dev-known", "pw-known");
    // Holding the first authentication open makes the other task meet the
    // held lock rather than an already filled credential.
    Json::Value slow(Json::arrayValue);
    slow.append(Json::Value(Json::objectValue));
    // pass lets the double answer normally, after 300 ms, so the first authentication is still
    // running when the second task arrives.
    slow[0]["pass"] = true;
    slow[0]["delay_ms"] = 300;
    service.script("/api/v1/auth/device", slow);

    DeviceCredential credential("dev-known", "pw-known");
    ProbeTask first;
    ProbeTask second;
    RecordingListener firstEvents;
    RecordingListener secondEvents;
    Outcome firstRun;
    Outcome secondRun;
    prepare(first, credential, firstEvents, firstRun);
    prepare(second, credential, secondEvents, secondRun);
    first.start();
    second.start();
    ASSERT_TRUE(firstEvents.waitFinished());
    ASSERT_TRUE(secondEvents.waitFinished());
    first.join();
    second.join();

    EXPECT_EQ(firstEvents.codes().back(), 257);
    EXPECT_EQ(secondEvents.codes().back(), 257);
    // Only one of the two runs obtains and reports a token; the other uses it.
    EXPECT_EQ(firstRun.tokens.size() + secondRun.tokens.size(), 1u);
    // One authentication and one device update served both tasks.
    EXPECT_EQ(service.requests("/api/v1/auth/device").size(), 1u);
    EXPECT_EQ(service.requests("/api/v1/device/update").size(), 1u);
    const Json::Value echoes = service.requests("/api/v1/echo");
    ASSERT_EQ(echoes.size(), 2u);
    // Both echoes carry the single token the credential holds.
    EXPECT_EQ(authorization(echoes[0]), "Bearer " + credential.accessToken());
    EXPECT_EQ(authorization(echoes[1]), "Bearer " + credential.accessToken());
}

// Another task keeps dropping the token between this task's authentication and
// its own request, so the request never runs: that is a failure, not success.
TEST_F(Authentication, AuthenticationWithoutTheOwnRequestIsNotSuccess)
{
    service.addDevice("dev-known", "pw-known");
    DeviceCredential credential("dev-known", "pw-known");
    // The log hook runs on the worker right after the device update, still
    // inside the authentication: the moment another task's drop would land.
    BaseTask::setLogHandlers(
        [&credential](int, const char* text) {
            const std::string line(text);
            // Clearing the token after every device/update response leaves each authentication
            // ending without a token.
            if (line.rfind("[RES] ", 0) == 0 && line.find("/device/update ") != std::string::npos)
                credential.clearAccessToken();
        },
        nullptr);

    ProbeTask task;
    const Outcome run = runTask(task, credential);

    // Three authentications, each reporting a token that is dropped again, then 518 and 259.
    EXPECT_THAT(run.codes, ElementsAre(2562, 2562, 2562, 518, 259));
    EXPECT_EQ(service.requests("/api/v1/echo").size(), 0u);
    // Three authentication attempts were made and the echo was never sent.
    EXPECT_EQ(service.requests("/api/v1/auth/device").size(), 3u);
}

TEST_F(Authentication, NoSecretReachesTheLog)
{
    // The handler can run on a task's worker while the test reads lines, so access goes through
    // the lock.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    BaseTask::setLogHandlers(
        [&](int, const char* text) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.emplace_back(text);
        },
        nullptr);
    service.addUser("alice", "s3cret-Pass");

    DeviceCredential credential;
    credential.setUser("alice", "s3cret-Pass");
    ProbeTask login;
    const Outcome loginRun = runTask(login, credential);
    ASSERT_THAT(loginRun.codes, ElementsAre(2561, 2562, 2562, 257));
    // Makes the logged-in user's token invalid, so the next run must renew and log in again.
    service.expireTokens();
    ProbeTask renewal;
    const Outcome renewalRun = runTask(renewal, credential);
    // Two tokens are reported during the renewal run; both are added to the secrets below.
    ASSERT_THAT(renewalRun.codes, ElementsAre(2562, 2562, 257));
    ProbeTask logout(ProbeTask::Work::Logout);
    ASSERT_THAT(runTask(logout, credential).codes, ElementsAre(257));
    // A refused password goes out too, and must not come back in the log.
    credential.setUser("alice", "Wr0ng-Pass");
    ProbeTask refused;
    // The wrong password is refused; the run goes on with a device token and succeeds.
    ASSERT_THAT(runTask(refused, credential).codes, ElementsAre(2562, 257));

    // The device password is read after all runs, from the credential they shared.
    std::vector<std::string> secrets = {"s3cret-Pass", "Wr0ng-Pass", credential.devicePassword()};
    secrets.insert(secrets.end(), loginRun.tokens.begin(), loginRun.tokens.end());
    secrets.insert(secrets.end(), renewalRun.tokens.begin(), renewalRun.tokens.end());
    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_FALSE(lines.empty());
    // At least one line mentions auth/user, so user log-ins did reach the log.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("auth/user") != std::string::npos;
    }));
    for (const std::string& secret : secrets) {
        // An empty secret is a substring of every line and would fail the check on each of them.
        ASSERT_FALSE(secret.empty());
        for (const std::string& line : lines)
            EXPECT_THAT(line, ::testing::Not(HasSubstr(secret)));
    }
}

TEST(AuthenticationCodes, NamesOfTheAuthenticationCodes)
{
    ProbeTask task;
    const std::pair<int, const char*> names[] = {
        {10, "PREPARING"},
        {517, "ERROR_REQUIRED_LOGIN"},
        {518, "ERROR_SERVER_AUTHENTICATION"},
        {2561, "PREPARING_UPDATED_DEVICE_ID"},
        {2562, "PREPARING_UPDATED_AUTH_TOKEN"},
        {515, "ERROR_SERVER_NETWORK"},
        {257, "FINISHED_SUCCESS"},
        {2563, "UNKNOWN"},
    };
    // 2563 is not a listed code and is expected to be named "UNKNOWN".
    for (const auto& [code, name] : names)
        EXPECT_STREQ(task.codeName(code), name) << code;
}
