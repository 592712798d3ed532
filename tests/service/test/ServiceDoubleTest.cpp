// The service double checked over real HTTP on loopback: what it refuses, what
// it issues, and the control endpoint that the other suites script it with.

#include "LoopbackHttp.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "WaitUntil.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <set>

using namespace ParceloraTest;
using Reply = LoopbackHttp::Reply;

namespace {

// padded chooses whether the Base64 form ends in "=" padding, which the client leaves out.
std::string basicHeader(const std::string& id, const std::string& password, bool padded = false)
{
    return "Authorization: Basic " + base64(id + ":" + password, padded);
}

std::string bearerHeader(const std::string& token)
{
    return "Authorization: Bearer " + token;
}

// Builds expected JSON through Reply::json, so it compares the same way as parsed answers.
Json::Value parse(const std::string& text)
{
    Reply r;
    r.body = text;
    return r.json();
}

} // namespace

// Fixture around a new double for each test. api adds the key and a JSON content type to any call,
// post is api with POST, and deviceToken logs in a device with Basic credentials.
class ServiceDoubleTest : public ::testing::Test
{
protected:
    // A device known to the double; "dev-7:s3cret!" is 13 bytes, so its Base64
    // form carries "==" padding that the client leaves out.
    static constexpr const char* DeviceId = "dev-7";
    static constexpr const char* DevicePassword = "s3cret!";

    std::string keyHeader() const { return "Velkaro-Key: " + service.apiKey(); }

    // headers is taken by value, so the key and content type can be appended without changing the
    // caller's list.
    Reply api(const std::string& method, const std::string& path, const std::string& body = "",
              std::vector<std::string> headers = {})
    {
        headers.push_back(keyHeader());
        headers.push_back("Content-Type: application/json");
        return LoopbackHttp::call(method, service.apiUrl() + path, body, headers);
    }

    Reply post(const std::string& path, const std::string& body = "",
               const std::vector<std::string>& headers = {})
    {
        return api("POST", path, body, headers);
    }

    // Defaults to the fixture's device, which a test must first add with addDevice. A failed login
    // is reported and leaves the token as the answer had it.
    std::string deviceToken(const std::string& id = DeviceId,
                            const std::string& password = DevicePassword)
    {
        Reply r = post("auth/device", R"({"device_uid":"0f1e"})", {basicHeader(id, password)});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["access_token"].asString();
    }

    TestService service;
};

TEST_F(ServiceDoubleTest, ApiKeyHeaderGuardsEveryApiPathButNotControl)
{
    struct Case
    {
        std::string url;
        std::vector<std::string> headers;
        long status;
    };
    const std::string base = service.baseUrl();
    // The key is compared exactly: a missing key, a wrong one, or one with a character added all
    // get 403. The header name matches in any case. Unknown API paths give 403 before 404, so the
    // key check comes before routing. Control paths need no key.
    const Case cases[] = {
        {base + "/api/v1/echo", {}, 403},
        {base + "/api/v1/echo", {"Velkaro-Key: 00000000000000000000000000000000"}, 403},
        {base + "/api/v1/echo", {"Velkaro-Key: " + service.apiKey() + "x"}, 403},
        {base + "/api/v1/echo", {"velkaro-key: " + service.apiKey()}, 200},
        {base + "/api/v1/device/create", {}, 403},
        {base + "/api/v1/no/such/path", {}, 403},
        {base + "/api/v1/no/such/path", {keyHeader()}, 404},
        {base + "/control/state", {}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.headers.empty() ? "" : " with " + c.headers[0]));
        // Control URLs are read with GET; every other URL is sent as a POST.
        Reply r = LoopbackHttp::call(c.url.find("/control/") != std::string::npos ? "GET" : "POST",
                                     c.url, "", c.headers);
        EXPECT_EQ(r.status, c.status);
        // Every refusal carries a JSON body with a text "error" member.
        if (c.status != 200) {
            EXPECT_TRUE(r.json()["error"].isString()) << r.body;
        }
    }
}

TEST(ServiceDoubleCommandLine, ConfiguredApiKeyReplacesTheBuiltInOne)
{
    // The arguments go on the double's command line. With a key configured, the built-in
    // DefaultApiKey is refused.
    TestService service({"--api-key", "0123456789abcdef0123456789abcdef"});
    EXPECT_EQ(service.apiKey(), "0123456789abcdef0123456789abcdef");
    const std::string url = service.apiUrl() + "echo";
    EXPECT_EQ(LoopbackHttp::call("POST", url, "", {"Velkaro-Key: " + service.apiKey()}).status,
              200);
    EXPECT_EQ(LoopbackHttp::call("POST", url, "",
                                 {std::string("Velkaro-Key: ") + TestService::DefaultApiKey})
                  .status,
              403);
}

TEST_F(ServiceDoubleTest, EchoReportsTheCheckedCallerAndRefusesBadCredentials)
{
    service.addDevice(DeviceId, DevicePassword);
    service.addUser("ana@example.com", "pw-ana");
    // The user logs in with the device's bearer token, so the user token carries both the device
    // id and the user id, as echo reports below.
    const std::string token = deviceToken();
    Reply login = post("auth/user", R"({"user_id":"ana@example.com","password":"pw-ana"})",
                       {bearerHeader(token)});
    ASSERT_EQ(login.status, 200) << login.body;
    const std::string userToken = login.json()["access_token"].asString();

    const std::string basicDevice = R"({"auth":"basic","device_id":"dev-7","user_id":null})";
    struct Case
    {
        const char* what;
        // Empty: no Authorization header.
        std::string authorization;
        long status;
        // What echo reports about the caller.
        std::string caller;
    };
    // "dev-7:s3cret!" is 13 bytes, which is five 3-byte groups, the last one holding a single
    // byte. That gives 20 characters padded ("==" at the end) or 18 unpadded, and both are
    // accepted. The refusals cover bad Base64, padding in mid-string, a missing colon, unknown or
    // empty tokens and an unknown scheme.
    const Case cases[] = {
        {"no credential", "", 200, R"({"auth":"none","device_id":null,"user_id":null})"},
        {"Basic, padded", basicHeader(DeviceId, DevicePassword, true), 200, basicDevice},
        {"Basic, unpadded", basicHeader(DeviceId, DevicePassword), 200, basicDevice},
        {"basic scheme in lower case", "Authorization: basic " + base64("dev-7:s3cret!", false),
         200, basicDevice},
        {"device token", bearerHeader(token), 200,
         R"({"auth":"bearer","device_id":"dev-7","user_id":null})"},
        {"user token", bearerHeader(userToken), 200,
         R"({"auth":"bearer","device_id":"dev-7","user_id":"ana@example.com"})"},
        {"wrong password", basicHeader(DeviceId, "s3cret"), 401, ""},
        {"unknown device", basicHeader("dev-8", DevicePassword), 401, ""},
        {"Basic that is not Base64", "Authorization: Basic %%%%", 401, ""},
        {"Basic with misplaced padding", "Authorization: Basic ZGV2=LTc6", 401, ""},
        {"Basic without a colon", "Authorization: Basic " + base64("dev-7", false), 401, ""},
        {"unknown token", bearerHeader(std::string(40, 'a')), 401, ""},
        {"Bearer without a token", "Authorization: Bearer", 401, ""},
        {"unknown scheme", "Authorization: Digest " + token, 401, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> headers;
        if (!c.authorization.empty())
            headers.push_back(c.authorization);
        Reply r = post("echo", R"({"n":1})", headers);
        ASSERT_EQ(r.status, c.status) << r.body;
        // A refused call has no caller description to compare.
        if (c.status != 200)
            continue;
        Json::Value v = r.json();
        Json::Value expected = parse(c.caller);
        // Only the caller members are compared. echo also returns the parsed request body under
        // "request", checked on the next line.
        for (const char* member : {"auth", "device_id", "user_id"})
            EXPECT_EQ(v[member], expected[member]) << member;
        EXPECT_EQ(v["request"]["n"].asInt(), 1);
    }
    // With no body at all, echo reports request as null.
    EXPECT_TRUE(post("echo").json()["request"].isNull());
}

TEST_F(ServiceDoubleTest, DeviceRegistersAuthenticatesReportsItsProfileAndLogsOut)
{
    // The members the client sends on registration: profile name, push id and
    // its device facts, plus the request time stamp.
    Reply created = post("device/create", R"({"profile_name":"Office PC","push_id":"push-1",)"
                                          R"("os_type":"windows","device_uid":"0f1e",)"
                                          R"("manufacturer":"Microsoft","app_name":"Parcelora",)"
                                          R"("task_time":1700000000000})");
    // The members the client sends at registration, described in the comment above, come back here
    // as a new id and a password.
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = created.json()["device_id"].asString();
    const std::string password = created.json()["password"].asString();
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(password.empty());

    // state() exposes the double's stores. The device keeps its password and profile, and the
    // task_time stamp is not stored in the profile.
    Json::Value device = service.state()["devices"][id];
    EXPECT_EQ(device["password"].asString(), password);
    EXPECT_EQ(device["profile"]["profile_name"].asString(), "Office PC");
    EXPECT_EQ(device["profile"]["push_id"].asString(), "push-1");
    EXPECT_FALSE(device["profile"].isMember("task_time"));

    const std::string token = deviceToken(id, password);
    ASSERT_FALSE(token.empty());

    // device/update overwrites the stored profile name. By default its update fields are false or
    // empty.
    Reply updated = post("device/update", R"({"profile_name":"Renamed","os_type":"windows"})",
                         {bearerHeader(token)});
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_FALSE(updated.json()["need_update"].asBool());
    EXPECT_EQ(updated.json()["required_version"].asString(), "");
    EXPECT_EQ(updated.json()["update_message"].asString(), "");
    EXPECT_EQ(service.state()["devices"][id]["profile"]["profile_name"].asString(), "Renamed");

    EXPECT_EQ(post("echo", "", {bearerHeader(token)}).json()["device_id"].asString(), id);

    // Logout removes the token from the state, so any later use of it gets 401.
    EXPECT_EQ(post("auth/logout", "", {bearerHeader(token)}).status, 200);
    EXPECT_EQ(post("echo", "", {bearerHeader(token)}).status, 401);
    EXPECT_FALSE(service.state()["tokens"].isMember(token));
}

TEST_F(ServiceDoubleTest, RegistrationLooksAtNoCredentials)
{
    // After a rejected "auth/device" the client registers anew while still
    // sending the stale Basic credentials.
    const std::vector<std::string> variants[] = {
        {},
        {basicHeader("forgotten-device", "old-password")},
        {bearerHeader("expired-or-unknown")},
    };
    std::set<std::string> ids;
    for (const auto& headers : variants) {
        // device/create ignores Authorization entirely. Each of the three calls makes a new device
        // with an id of its own.
        Reply r = post("device/create", "{}", headers);
        ASSERT_EQ(r.status, 200) << r.body;
        ids.insert(r.json()["device_id"].asString());
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(service.state()["devices"].size(), 3u);
}

TEST_F(ServiceDoubleTest, AuthEndpointsTakeOnlyTheirCredentialAndWellFormedBodies)
{
    service.addDevice(DeviceId, DevicePassword);
    service.addUser("ana@example.com", "pw-ana");
    const std::string bearer = bearerHeader(deviceToken());
    const std::string basic = basicHeader(DeviceId, DevicePassword);
    const std::string wrongBasic = basicHeader(DeviceId, "nope");
    const std::string login = R"({"user_id":"ana@example.com","password":"pw-ana"})";

    struct Case
    {
        std::string method;
        std::string path;
        std::vector<std::string> headers;
        std::string body;
        long status;
    };
    // auth/device takes only Basic and device/update takes only Bearer. auth/user needs a device
    // credential of either kind plus the matching user id and password. Logout also accepts Basic.
    // device/create needs a POST with a well-formed JSON object body.
    const Case cases[] = {
        {"POST", "auth/device", {}, "", 401},
        {"POST", "auth/device", {bearer}, "", 401},
        {"POST", "auth/device", {wrongBasic}, "", 401},
        {"POST", "device/update", {}, "{}", 401},
        {"POST", "device/update", {basic}, "{}", 401},
        {"POST", "auth/user", {}, login, 401},
        {"POST", "auth/user", {wrongBasic}, login, 401},
        {"POST", "auth/user", {bearer}, R"({"user_id":"bo@example.com","password":"pw-ana"})", 401},
        {"POST", "auth/user", {bearer}, R"({"user_id":"ana@example.com","password":"pw"})", 401},
        {"POST", "auth/user", {bearer}, R"({"user_id":"ana@example.com"})", 401},
        {"POST", "auth/user", {bearer}, login, 200},
        {"POST", "auth/user", {basic}, login, 200},
        {"POST", "auth/logout", {}, "", 401},
        {"POST", "auth/logout", {basic}, "", 200},
        {"GET", "device/create", {}, "", 405},
        {"POST", "device/create", {}, "{\"profile_name\":", 400},
        {"POST", "device/create", {}, "[1,2]", 400},
        {"POST", "device/update", {bearer}, "not json", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.body);
        Reply r = api(c.method, c.path, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << r.body;
        // A successful user login must carry a non-empty token.
        if (c.status == 200 && c.path == "auth/user") {
            EXPECT_FALSE(r.json()["access_token"].asString().empty());
        }
    }
}

TEST_F(ServiceDoubleTest, ExpiredTokensAreRefusedUntilANewOneIsIssued)
{
    service.addDevice(DeviceId, DevicePassword);
    const std::string first = deviceToken();
    const std::string second = deviceToken();

    // Given a token, expireTokens expires only that one. It stays in the state marked as expired
    // while the others keep working.
    service.expireTokens(first);
    EXPECT_EQ(post("echo", "", {bearerHeader(first)}).status, 401);
    EXPECT_EQ(post("echo", "", {bearerHeader(second)}).status, 200);
    Json::Value tokens = service.state()["tokens"];
    EXPECT_TRUE(tokens[first]["expired"].asBool());
    EXPECT_FALSE(tokens[second]["expired"].asBool());
    EXPECT_EQ(tokens[second]["device_id"].asString(), DeviceId);

    // With no argument every token is expired, device/update included. A fresh login still issues
    // a working one.
    service.expireTokens();
    EXPECT_EQ(post("echo", "", {bearerHeader(second)}).status, 401);
    EXPECT_EQ(post("device/update", "{}", {bearerHeader(second)}).status, 401);

    EXPECT_EQ(post("echo", "", {bearerHeader(deviceToken())}).status, 200);
}

TEST_F(ServiceDoubleTest, ScriptedAnswersAreServedInOrderThenTheHandlerReturns)
{
    // Four answers in turn: a JSON body, a raw text body with an extra header, a pass to the real
    // handler, and a JSON body with an empty device_id.
    service.script("/api/v1/echo", parse(R"([
        {"status": 503, "body": {"error": "busy"}},
        {"status": 500, "raw_body": "oops", "headers": {"Retry-After": "7"}},
        {"pass": true},
        {"status": 200, "body": {"device_id": ""}}
    ])"));

    struct Expect
    {
        long status;
        std::string contentType;
        std::string body;
    };
    // The fifth row shows the script used up and echo answering again. raw_body is served as UTF-8
    // plain text, and echo's members appear in sorted order.
    const Expect expected[] = {
        {503, "application/json", R"({"error":"busy"})"},
        {500, "text/plain; charset=utf-8", "oops"},
        {200, "application/json",
         R"({"auth":"none","device_id":null,"request":null,"user_id":null})"},
        {200, "application/json", R"({"device_id":""})"},
        {200, "application/json",
         R"({"auth":"none","device_id":null,"request":null,"user_id":null})"},
    };
    int i = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE("request " + std::to_string(i++));
        Reply r = post("echo");
        EXPECT_EQ(r.status, e.status);
        EXPECT_EQ(r.headers["content-type"], e.contentType);
        EXPECT_EQ(r.body, e.body);
        if (e.status == 500) {
            EXPECT_EQ(r.headers["retry-after"], "7");
        }
    }
}

TEST_F(ServiceDoubleTest, ScriptsMatchPathAndMethodAndCanRepeatTheirLastAnswer)
{
    // The first script applies only to POST. The second applies to any method, and its last
    // argument true keeps repeating the final entry.
    service.script("/api/v1/echo", parse(R"([{"status": 418}])"), "POST");
    service.script("/api/v1/device/create", parse(R"([{"status": 502}, {"status": 429}])"), "",
                   true);

    // The method filter and the query string.
    EXPECT_EQ(api("GET", "echo").status, 200);
    // Only the path is matched, so a query string still hits the script. A one-entry script
    // without repeating is used up after one answer.
    EXPECT_EQ(post("echo?x=1").status, 418);
    EXPECT_EQ(post("echo").status, 200);

    // Scripts come before every check, so a scripted path answers without a key.
    const std::string create = service.apiUrl() + "device/create";
    // No API key is sent, yet the scripted 502 comes back, followed by 429 on every later call.
    EXPECT_EQ(LoopbackHttp::call("POST", create).status, 502);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoopbackHttp::call("GET", create).status, 429);

    // A new script for the same path and method replaces the old one.
    service.script("/api/v1/device/create", parse(R"([{"status": 404}])"));
    // The replacing script has one entry without repeating, so the second call reaches the real
    // handler.
    EXPECT_EQ(post("device/create").status, 404);
    EXPECT_EQ(post("device/create").status, 200);

    // reset also drops repeating scripts.
    service.script("/api/v1/echo", parse(R"([{"status": 503}])"), "", true);
    service.reset();
    EXPECT_EQ(post("echo").status, 200);
}

TEST_F(ServiceDoubleTest, DelayedAnswersHoldUpNoOtherRequestAndTheirClientsCanGiveUp)
{
    // More held requests than any fixed pool of worker threads would have.
    constexpr size_t Held = 50;
    // Every echo, repeated for all of them, would wait 300 s before answering 204.
    service.script("/api/v1/echo", parse(R"([{"delay_ms": 300000, "status": 204}])"), "", true);

    // All held calls share giveUp. Setting it aborts each transfer through its libcurl progress
    // callback, so each one ends with CURLE_ABORTED_BY_CALLBACK.
    std::atomic<bool> giveUp{false};
    const std::string url = service.apiUrl() + "echo";
    const std::string key = keyHeader();
    std::vector<std::future<Reply>> held;
    for (size_t i = 0; i < Held; ++i) {
        held.push_back(std::async(std::launch::async, [&] {
            return LoopbackHttp::call("POST", url, "", {key}, &giveUp);
        }));
    }
    // Waits until all 50 are recorded, so they are held at the same time before the other request
    // is tried.
    ASSERT_TRUE(service.waitForRequests("/api/v1/echo", Held));

    // A path with no script still answers at once while 50 requests wait.
    EXPECT_EQ(post("device/create", "{}").status, 200);
    EXPECT_EQ(service.state()["devices"].size(), 1u);
    for (auto& h : held)
        EXPECT_EQ(h.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    giveUp = true;
    for (auto& h : held)
        EXPECT_EQ(h.get().curlCode, CURLE_ABORTED_BY_CALLBACK);
    // reset drops the delayed script, so echo answers at once again.
    service.reset();
    EXPECT_EQ(post("echo").status, 200);
}

TEST_F(ServiceDoubleTest, HeldRequestsWaitUntilTheTestReleasesTheirPath)
{
    // Both entries are held. The first passes to the real handler and the second answers 409.
    service.script("/api/v1/echo",
                   parse(R"([{"hold": true, "pass": true}, {"hold": true, "status": 409}])"));
    const std::string url = service.apiUrl() + "echo";
    const std::string key = keyHeader();
    auto first =
        std::async(std::launch::async, [&] { return LoopbackHttp::call("POST", url, "", {key}); });
    auto second =
        std::async(std::launch::async, [&] { return LoopbackHttp::call("POST", url, "", {key}); });
    ASSERT_TRUE(service.waitForRequests("/api/v1/echo", 2));

    // Other paths go on; a release of another path lets nobody go.
    EXPECT_EQ(post("device/create", "{}").status, 200);
    // releaseHeld returns how many requests it let go: none for a path with nothing held.
    EXPECT_EQ(service.releaseHeld("/api/v1/auth/device"), 0);
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    EXPECT_EQ(service.releaseHeld("/api/v1/echo", 2), 2);
    // Which request got which entry depends on thread timing, so the statuses are compared as a
    // multiset.
    std::multiset<long> statuses = {first.get().status, second.get().status};
    EXPECT_EQ(statuses, (std::multiset<long>{200, 409}));
    // The script is used up: the next request is answered at once.
    EXPECT_EQ(post("echo").status, 200);

    // A release without a path is refused with 400.
    Reply bad = LoopbackHttp::call("POST", service.baseUrl() + "/control/script/release", "{}");
    EXPECT_EQ(bad.status, 400);
}

TEST_F(ServiceDoubleTest, DroppedConnectionGetsNoAnswer)
{
    // "drop" closes the connection without an answer; the second entry does the same after a 20 ms
    // delay.
    service.script("/api/v1/auth/device",
                   parse(R"([{"drop": true}, {"drop": true, "delay_ms": 20}])"));
    for (int i = 0; i < 2; ++i) {
        Reply r = post("auth/device");
        EXPECT_EQ(r.curlCode, CURLE_GOT_NOTHING);
        EXPECT_EQ(r.status, 0);
    }
    // The script is used up, and auth/device without credentials gets its normal 401.
    EXPECT_EQ(post("auth/device").status, 401);
}

TEST_F(ServiceDoubleTest, RecordsEveryRequestOutsideControlWithWhatWasSent)
{
    service.script("/api/v1/auth/user", parse(R"([{"status": 503}])"));

    Reply sent = post("echo?a=1&b=two%20words", R"({"k":[1,2]})", {"X-Trace: abc"});
    ASSERT_EQ(sent.status, 200);
    // A request refused for its missing key is still recorded.
    EXPECT_EQ(LoopbackHttp::call("POST", service.apiUrl() + "echo").status, 403);
    EXPECT_EQ(post("auth/user", "{}").status, 503);
    EXPECT_EQ(LoopbackHttp::call("GET", service.pushUrl() + "get/abc").status, 404);
    // state() is a control call, and control calls are not recorded.
    service.state();

    Json::Value all = service.requests();
    // Four records: echo, the keyless echo, auth/user and the push get. all[1] is the keyless
    // echo, so its headers lack velkaro-key.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1]["path"].asString(), "/api/v1/echo");
    EXPECT_FALSE(all[1]["headers"].isMember("velkaro-key"));
    EXPECT_EQ(all[2]["path"].asString(), "/api/v1/auth/user");
    EXPECT_EQ(all[3]["path"].asString(), "/push/v1/get/abc");
    EXPECT_EQ(all[3]["method"].asString(), "GET");

    // requests(path) filters the log by path.
    Json::Value echo = service.requests("/api/v1/echo");
    ASSERT_EQ(echo.size(), 2u);
    const Json::Value& first = echo[0];
    EXPECT_EQ(first["method"].asString(), "POST");
    EXPECT_EQ(first["path"].asString(), "/api/v1/echo");
    EXPECT_EQ(first["query"].asString(), "a=1&b=two%20words");
    EXPECT_EQ(first["headers"]["x-trace"].asString(), "abc");
    // Header names are stored in lower case.
    EXPECT_EQ(first["headers"]["velkaro-key"].asString(), service.apiKey());
    EXPECT_EQ(first["body"].asString(), R"({"k":[1,2]})");
    // time_ms is positive and does not decrease in arrival order.
    EXPECT_GT(first["time_ms"].asInt64(), 0);
    EXPECT_LE(first["time_ms"].asInt64(), echo[1]["time_ms"].asInt64());

    service.addUser("ana@example.com", "pw-ana");
    // reset clears the log and the users added over control. The 503 script is already used up, so
    // auth/user gets the handler's 401.
    service.reset();
    EXPECT_EQ(service.requests().size(), 0u);
    EXPECT_EQ(service.state()["users"].size(), 0u);
    EXPECT_EQ(post("auth/user", "{}").status, 401);
}

TEST_F(ServiceDoubleTest, OddInputIsRefusedWithJsonAndTheServiceCarriesOn)
{
    const std::string base = service.baseUrl();
    const std::string api = service.apiUrl();
    const std::string key = keyHeader();
    struct Case
    {
        const char* what;
        std::string method;
        std::string url;
        std::string body;
        long status;
    };
    // Every refusal, on API and control paths alike, must be JSON with a text error. The cases
    // cover bad JSON, nesting 100000 deep, non-UTF-8 bytes, bad paths and methods, bad script
    // entries (including a header value containing CR LF) and bad control bodies.
    const Case cases[] = {
        {"truncated JSON", "POST", api + "echo", "{\"a\":", 400},
        {"bytes that are not UTF-8", "POST", api + "echo", std::string("{\"a\":\"\xff\xfe\"}"),
         400},
        {"JSON nested past any sense", "POST", api + "echo", std::string(100000, '['), 400},
        {"a bare JSON scalar", "POST", api + "echo", "42", 400},
        {"unknown API path", "POST", api + "key/nothing", "", 404},
        {"undecodable escape", "POST", api + "%zz", "", 404},
        {"trailing slash", "POST", api + "echo/", "", 404},
        {"root", "GET", base + "/", "", 404},
        {"unknown control path", "POST", base + "/control/nothing", "", 404},
        {"control with the wrong method", "GET", base + "/control/reset", "", 405},
        {"script without a path", "POST", base + "/control/script", R"({"responses":[]})", 400},
        {"script with a relative path", "POST", base + "/control/script",
         R"({"path":"api/v1/echo","responses":[]})", 400},
        {"script without responses", "POST", base + "/control/script", R"({"path":"/a"})", 400},
        {"status out of range", "POST", base + "/control/script",
         R"({"path":"/a","responses":[{"status":99}]})", 400},
        {"status as text", "POST", base + "/control/script",
         R"({"path":"/a","responses":[{"status":"503"}]})", 400},
        {"body and raw_body", "POST", base + "/control/script",
         R"({"path":"/a","responses":[{"body":{},"raw_body":"x"}]})", 400},
        {"header value that is not text", "POST", base + "/control/script",
         R"({"path":"/a","responses":[{"headers":{"X-A":1}}]})", 400},
        {"header value that splits the answer", "POST", base + "/control/script",
         R"({"path":"/a","responses":[{"headers":{"X-A":"1\r\nX-B: 2"}}]})", 400},
        {"negative delay", "POST", base + "/control/script",
         R"({"path":"/a","responses":[{"delay_ms":-1}]})", 400},
        {"user without a password", "POST", base + "/control/users", R"({"user_id":"u"})", 400},
        {"device id that is not text", "POST", base + "/control/devices",
         R"({"device_id":7,"password":"p"})", 400},
        {"unknown token to expire", "POST", base + "/control/tokens/expire", R"({"token":"nope"})",
         404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key goes with every case, control paths included, so only the case's own fault
        // decides the status.
        Reply r = LoopbackHttp::call(c.method, c.url, c.body, {key});
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(r.headers["content-type"], "application/json");
        EXPECT_TRUE(r.json()["error"].isString()) << r.body;
    }
    // After all these refusals the double still serves echo.
    EXPECT_EQ(post("echo").status, 200);
}

TEST(ServiceDoubleCommandLine, EndsCleanlyOnStopSignalsEvenWhileHoldingARequest)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ChildProcess process(TestEnvironment::binDir() + "/parcelora-testservice", {});
        // The first line the child prints is its base URL.
        auto line = process.waitForLine([](const std::string&) { return true; });
        ASSERT_TRUE(line);
        const std::string base = *line;
        Reply scripted =
            LoopbackHttp::call("POST", base + "/control/script",
                               R"({"path":"/api/v1/echo","responses":[{"delay_ms":600000}]})");
        ASSERT_EQ(scripted.status, 200);

        auto held = std::async(std::launch::async,
                               [&] { return LoopbackHttp::call("POST", base + "/api/v1/echo"); });
        // Waits until exactly one request is recorded, which is the held echo. The control polls
        // are not recorded, so they never add to the count.
        ASSERT_TRUE(waitUntil([&] {
            return LoopbackHttp::call("GET", base + "/control/requests").json().size() == 1;
        }));

        process.signal(sig);
        // waitForExit returns an optional exit code, and it must be 0 for both signals.
        EXPECT_EQ(process.waitForExit(), std::optional<int>(0));
        EXPECT_EQ(held.get().status, 0);
    }
}

TEST(ServiceDoubleCommandLine, ListensOnTheGivenPortAndRefusesBadArguments)
{
    // The first instance takes the port, so a second instance on the same port exits with 1, while
    // every argument error exits with 2.
    const int port = TestEnvironment::freeLoopbackPort();
    ChildProcess first(TestEnvironment::binDir() + "/parcelora-testservice",
                       {"--port", std::to_string(port)});
    auto line = first.waitForLine([](const std::string&) { return true; });
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "http://127.0.0.1:" + std::to_string(port));

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
    };
    // Refused arguments: a non-numeric or out-of-range port, a missing value, an empty key, an
    // unknown option, a --listen value that is a host name or carries a port, and an unknown
    // --direct-address value.
    const Case cases[] = {
        {{"--port", std::to_string(port)}, 1},
        {{"--port", "x"}, 2},
        {{"--port", "65536"}, 2},
        {{"--port"}, 2},
        {{"--api-key", ""}, 2},
        {{"--verbose"}, 2},
        {{"--listen", "localhost"}, 2},
        {{"--listen", "127.0.0.1:80"}, 2},
        {{"--listen"}, 2},
        {{"--direct-address", "sideways"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = ChildProcess::run(TestEnvironment::binDir() + "/parcelora-testservice", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Neither kind of failure prints the URL line on standard output.
        EXPECT_EQ(r.out, "");
    }
}

TEST(ServiceDoubleCommandLine, ListensOnTheGivenAddressOnly)
{
    const int port = TestEnvironment::freeLoopbackPort();
    ChildProcess service(TestEnvironment::binDir() + "/parcelora-testservice",
                         {"--listen", "127.0.0.2", "--port", std::to_string(port)});
    auto line = service.waitForLine([](const std::string&) { return true; });
    // The child's standard error is shown if no URL line arrives.
    ASSERT_TRUE(line) << service.stderrText();
    EXPECT_EQ(*line, "http://127.0.0.2:" + std::to_string(port));
    EXPECT_EQ(LoopbackHttp::call("GET", *line + "/control/state").status, 200);
    EXPECT_EQ(
        LoopbackHttp::call("GET", "http://127.0.0.1:" + std::to_string(port) + "/control/state")
            .status,
        0);
}
