/*
 * Runs an echo task, a small BaseTask subclass, against a scripted local test service. It checks
 * what the REST client sends and how a task ends: result codes, retries, headers and the choice of
 * authorization, request bodies, cancellation, a credential shared by two tasks, and masked log
 * lines. The fixture sets the service's API key on BaseTask and divides delays by 100 before each
 * test, and undoes both after it. runEcho points a task at the service, starts it, waits for its
 * finish event, joins it and returns the listener's event codes.
 */
#include "RecordingListener.h"
#include "TestEnvironment.h"
#include "TestService.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/rest/ServerInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

using namespace Velkaro;
using ParceloraTest::TestService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Posts a fixed body to one path through requestWithRetry. It keeps the status and the parsed
// answer in public fields, which the tests read only after join.
class EchoTask : public BaseTask
{
public:
    EchoTask(std::string path, Json::Value body) : m_path(std::move(path)), m_body(std::move(body))
    {
    }
    // Stopping the worker in the derived destructor ends it before m_path and m_body are
    // destroyed.
    ~EchoTask() override { stopAndJoin(); }

    void setCredential(DeviceCredential* credential) override
    {
        // The credential goes to the task's ServerInfo, which picks the Authorization header from
        // it, as the header test below shows.
        serverInfo().setCredential(credential);
    }

    int status = 0;
    Json::Value answer;

protected:
    int request() override
    {
        // status is the HTTP status, or a negative code when no usable answer came. The table
        // below gives -1 for a dropped or refused connection, -2 for a body that is not exactly
        // one JSON value, and -3 for repeated 407 answers.
        status = requestWithRetry(makeUrl(m_path), m_body, answer);
        return status;
    }
    const char* taskName() const override { return "task_echo"; }

private:
    std::string m_path;
    Json::Value m_body;
};

class UrlOption : public BaseTask::Option
{
public:
    // Only the base URL changes; the task's path "echo" is added to it, which reaches the
    // service's /api/v1/echo.
    explicit UrlOption(std::string url) : m_url(std::move(url)) {}
    std::string apiUrl() const override { return m_url; }

private:
    std::string m_url;
};

Json::Value parse(const std::string& text)
{
    Json::Value v;
    // A malformed test text is reported as a failure, and the value is still returned so the test
    // goes on.
    EXPECT_TRUE(jsonParse(text, v)) << text;
    return v;
}

class RestClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseTask::setApiKey(service.apiKey().c_str());
        Delays::setDivisor(100);
    }
    void TearDown() override
    {
        // Clearing the log handlers keeps a capturing handler from a finished test from being
        // called later.
        BaseTask::setLogHandlers(nullptr, nullptr);
        Delays::setDivisor(1);
    }

    // Runs one echo task to its end; returns its events.
    std::vector<int> runEcho(EchoTask& task, DeviceCredential* credential = nullptr)
    {
        // option lives on this frame; the task is joined before the function returns.
        UrlOption option(service.apiUrl());
        task.setOption(&option);
        if (credential)
            task.setCredential(credential);
        RecordingListener events;
        task.listener = events.hook();
        task.start();
        EXPECT_TRUE(events.waitFinished());
        task.join();
        return events.codes();
    }

    TestService service;
};

} // namespace

TEST_F(RestClient, ResultCodesAndRetries)
{
    const struct
    {
        const char* name;
        std::string script;
        int result;
        size_t tries;
        std::vector<int> events;
    } cases[] = {
        {"json", R"([{"status":200,"body":{"ok":true}}])", 200, 1, {257}},
        {"created", R"([{"status":201,"body":{"ok":true}}])", 201, 1, {259}},
        {"not json",
         R"([{"status":200,"raw_body":"hello"},{"status":200,"raw_body":"hello"},
                         {"status":200,"raw_body":"hello"}])",
         -2,
         3,
         {514, 259}},
        // A captive portal's page: a number followed by text, or a value
        // with more after it, is no answer.
        {"portal text",
         R"([{"status":200,"raw_body":"200 OK"},{"status":200,"raw_body":"200 OK"},
                         {"status":200,"raw_body":"200 OK"}])",
         -2,
         3,
         {514, 259}},
        {"trailing text",
         R"([{"status":200,"raw_body":"{\"ok\":true}<html>"},
             {"status":200,"raw_body":"{\"ok\":true}<html>"},
             {"status":200,"raw_body":"{\"ok\":true}<html>"}])",
         -2,
         3,
         {514, 259}},
        {"two values",
         R"([{"status":200,"raw_body":"{} {}"},{"status":200,"raw_body":"{} {}"},
                         {"status":200,"raw_body":"{} {}"}])",
         -2,
         3,
         {514, 259}},
        {"json and white space",
         R"([{"status":200,"raw_body":" {\"ok\":true}\r\n"}])",
         200,
         1,
         {257}},
        {"proxy", R"([{"status":407},{"status":407},{"status":407}])", -3, 3, {516, 259}},
        {"client error", R"([{"status":404,"body":{"error":"x"}}])", 404, 1, {259}},
        {"unauthorized", R"([{"status":401,"body":{"error":"x"}}])", 401, 1, {259}},
        {"server error", R"([{"status":503},{"status":503},{"status":503}])", 503, 3, {515, 259}},
        {"recovers", R"([{"status":500},{"status":200,"body":{"ok":1}}])", 200, 2, {257}},
        {"dropped", R"([{"drop":true},{"drop":true},{"drop":true}])", -1, 3, {515, 259}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // reset clears the scripts and recorded requests, so each case counts only its own tries.
        service.reset();
        service.script("/api/v1/echo", parse(c.script));
        EchoTask task("echo", parse(R"({"n":1})"));
        EXPECT_EQ(runEcho(task), c.events);
        EXPECT_EQ(task.status, c.result);
        EXPECT_EQ(service.requests("/api/v1/echo").size(), c.tries);
    }
}

TEST_F(RestClient, RefusedConnectionIsNoAnswer)
{
    EchoTask task("echo", Json::Value(Json::objectValue));
    // Nothing listens on a free loopback port, so the connection is refused. That ends like a
    // dropped connection: -1, with the same events.
    UrlOption option(
        "http://127.0.0.1:" + std::to_string(ParceloraTest::TestEnvironment::freeLoopbackPort()) +
        "/api/v1/");
    task.setOption(&option);
    RecordingListener events;
    task.listener = events.hook();
    task.start();
    ASSERT_TRUE(events.waitFinished());
    task.join();
    EXPECT_EQ(task.status, -1);
    EXPECT_THAT(events.codes(), ElementsAre(515, 259));
}

TEST_F(RestClient, RetriesSendTheSameTaskTime)
{
    service.script("/api/v1/echo",
                   parse(R"([{"status":502},{"status":502},{"status":200,"pass":true}])"));
    EchoTask task("echo", parse(R"({"k":"v"})"));
    runEcho(task);
    EXPECT_EQ(task.status, 200);

    auto recorded = service.requests("/api/v1/echo");
    ASSERT_EQ(recorded.size(), 3u);
    std::set<std::string> bodies;
    for (const auto& r : recorded)
        bodies.insert(r["body"].asString());
    // task_time is fixed for the task, so all three tries carry identical text.
    ASSERT_EQ(bodies.size(), 1u) << "every try carries the same body";
    Json::Value body = parse(*bodies.begin());
    EXPECT_EQ(body["k"].asString(), "v");
    EXPECT_TRUE(body["task_time"].isIntegral());
    EXPECT_GT(body["task_time"].asUInt64(), 1600000000000ULL);
    // The answer of a passed-through echo is what the service saw.
    EXPECT_EQ(task.answer["request"]["k"].asString(), "v");
}

TEST_F(RestClient, HeadersAndTheChoiceOfAuthorization)
{
    service.addDevice("dev-1", "pw:1");
    DeviceCredential none;
    // A device id without a password, like an empty credential, sends no Authorization header.
    DeviceCredential onlyId("dev-1", "");
    DeviceCredential device("dev-1", "pw:1");
    DeviceCredential withToken("dev-1", "pw:1");
    // With an access token set as well, a Bearer header is sent instead of Basic.
    withToken.setAccessToken("tok-123");

    const struct
    {
        const char* name;
        DeviceCredential* credential;
        std::string authorization;
    } cases[] = {
        {"no credential", nullptr, ""},
        {"empty credential", &none, ""},
        {"device id only", &onlyId, ""},
        // "dev-1:pw:1" is 10 bytes: Base64 without its "==" padding.
        {"device", &device, "Basic ZGV2LTE6cHc6MQ"},
        {"token wins", &withToken, "Bearer tok-123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        // reset removes the registered device too, so it is added again for each case.
        service.addDevice("dev-1", "pw:1");
        service.script("/api/v1/echo", parse(R"([{"status":200,"body":{}}])"));
        EchoTask task("echo", Json::Value(Json::objectValue));
        runEcho(task, c.credential);

        auto recorded = service.requests("/api/v1/echo");
        ASSERT_EQ(recorded.size(), 1u);
        const Json::Value& h = recorded[0]["headers"];
        EXPECT_EQ(recorded[0]["method"].asString(), "POST");
        EXPECT_EQ(h["user-agent"].asString(), "velkaro/1.0");
        EXPECT_EQ(h["content-type"].asString(), "application/json");
        EXPECT_EQ(h["velkaro-key"].asString(), service.apiKey());
        // get with a default of "" lets the cases without authorization compare against an empty
        // string.
        EXPECT_EQ(h.get("authorization", "").asString(), c.authorization);
    }
}

// The service accepts Basic text without Base64 padding and reports how it authenticated. A wrong
// password gets 401, which the table above shows is not retried.
TEST_F(RestClient, TheServiceAcceptsUnpaddedBasicCredentials)
{
    service.addDevice("dev-2", "secret");
    DeviceCredential device("dev-2", "secret");
    EchoTask task("echo", Json::Value(Json::objectValue));
    EXPECT_THAT(runEcho(task, &device), ElementsAre(257));
    EXPECT_EQ(task.answer["auth"].asString(), "basic");
    EXPECT_EQ(task.answer["device_id"].asString(), "dev-2");

    DeviceCredential wrong("dev-2", "nope");
    EchoTask refused("echo", Json::Value(Json::objectValue));
    runEcho(refused, &wrong);
    EXPECT_EQ(refused.status, 401);
}

TEST_F(RestClient, EmptyRequestIsAPostWithoutBody)
{
    ServerInfo info;
    info.setApiKey(service.apiKey());
    Json::Value request(Json::objectValue), response;
    response["untouched"] = true;
    service.script("/api/v1/echo", parse(R"([{"status":204}])"));
    // With no members and no task time there is no body. A 204 brings none back, so response keeps
    // its earlier content.
    EXPECT_EQ(info.request(service.apiUrl() + "echo", request, response, false), 204);
    EXPECT_TRUE(response["untouched"].asBool());

    info.setTaskTime(1234);
    EXPECT_EQ(info.request(service.apiUrl() + "echo", request, response, false), 200);
    auto recorded = service.requests("/api/v1/echo");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0]["method"].asString(), "POST");
    EXPECT_EQ(recorded[0]["body"].asString(), "");
    // Once a task time is set, it is the only member of the body, sent as compact text ending in a
    // newline.
    EXPECT_EQ(recorded[1]["body"].asString(), "{\"task_time\":1234}\n");

    // noBody makes it a GET.
    Json::Value ignored(Json::objectValue);
    info.request(service.apiUrl() + "echo", ignored, response, true);
    EXPECT_EQ(service.requests("/api/v1/echo")[2]["method"].asString(), "GET");
}

TEST_F(RestClient, CancelEndsTheTaskWithoutFurtherTries)
{
    const struct
    {
        const char* name;
        std::string script;
        bool repeatLast;
    } cases[] = {
        // The answer is held back: the cancel aborts the running request.
        {"during a request", R"([{"status":200,"body":{},"delay_ms":60000}])", false},
        // Every try fails: the cancel cuts the real one-second pause short.
        {"during the retry pause", R"([{"status":503}])", true},
    };
    // A divisor of 1 keeps the retry pause a real second, long enough for the cancel to land
    // inside it.
    Delays::setDivisor(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        service.script("/api/v1/echo", parse(c.script), "", c.repeatLast);
        EchoTask task("echo", Json::Value(Json::objectValue));
        UrlOption option(service.apiUrl());
        task.setOption(&option);
        RecordingListener events;
        task.listener = events.hook();
        task.start();
        // Waiting for the first request puts the cancel either during the held answer or in the
        // pause after a 503.
        ASSERT_TRUE(service.waitForRequests("/api/v1/echo", 1));
        task.cancel();
        ASSERT_TRUE(events.waitFinished());
        task.join();
        // A canceled task reports only 258, and no second request is sent.
        EXPECT_THAT(events.codes(), ElementsAre(258));
        EXPECT_EQ(service.requests("/api/v1/echo").size(), 1u);
    }
}

TEST_F(RestClient, TwoTasksShareOneCredential)
{
    service.addDevice("dev-3", "pw3");
    DeviceCredential shared("dev-3", "pw3");
    EchoTask first("echo", parse(R"({"task":1})"));
    EchoTask second("echo", parse(R"({"task":2})"));
    UrlOption option(service.apiUrl());
    first.setOption(&option);
    second.setOption(&option);
    first.setCredential(&shared);
    second.setCredential(&shared);

    // The record changes while both tasks build their requests; each request
    // still carries one consistent credential.
    std::atomic<bool> stop{false};
    // The writer keeps storing the same device and clearing the token, so both tasks authenticate
    // with Basic for dev-3 while the record is being rewritten.
    std::thread writer([&] {
        while (!stop.load()) {
            shared.setDevice("dev-3", "pw3");
            shared.clearAccessToken();
        }
    });
    RecordingListener a, b;
    first.listener = a.hook();
    second.listener = b.hook();
    first.start();
    second.start();
    ASSERT_TRUE(a.waitFinished());
    ASSERT_TRUE(b.waitFinished());
    // stop must be set before join; the writer loops until then.
    stop.store(true);
    writer.join();
    first.join();
    second.join();
    EXPECT_THAT(a.codes(), ElementsAre(257));
    EXPECT_THAT(b.codes(), ElementsAre(257));
    EXPECT_EQ(first.answer["device_id"].asString(), "dev-3");
    EXPECT_EQ(second.answer["device_id"].asString(), "dev-3");
}

TEST_F(RestClient, LogLinesMaskSecretsAndNeverShowTheToken)
{
    std::mutex mutex;
    std::string log;
    // The mutex guards log because the handler may run on the task's thread.
    BaseTask::setLogHandlers(
        [&](int, const char* text) {
            std::lock_guard<std::mutex> lock(mutex);
            log += text;
        },
        nullptr);
    DeviceCredential credential("dev-4", "device-secret");
    credential.setAccessToken("token-secret");
    service.script("/api/v1/echo",
                   parse(R"([{"status":200,"body":{"access_token":"answer-secret","id":"x"}}])"));
    EchoTask task("echo", parse(R"({"user_id":"u","password":"user-secret"})"));
    runEcho(task, &credential);

    // The request line names the URL and the device id, and the response line names the URL and
    // the status; the bodies follow as masked JSON.
    EXPECT_THAT(log, HasSubstr("[REQ] " + service.apiUrl() + "echo [dev-4] => {"));
    EXPECT_THAT(log, HasSubstr("[RES] " + service.apiUrl() + "echo (200) => {"));
    EXPECT_THAT(log, HasSubstr("\"user_id\":\"u\""));
    // The device password, the access token, and secrets in the request or answer bodies must all
    // stay out of the log.
    for (const char* secret : {"device-secret", "token-secret", "answer-secret", "user-secret"})
        EXPECT_THAT(log, Not(HasSubstr(secret)));
}
