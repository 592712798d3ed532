// The double's account endpoints and its picture storage, checked over real
// HTTP on loopback.

#include "LoopbackHttp.h"
#include "TestService.h"

#include <gtest/gtest.h>

using namespace ParceloraTest;
using Reply = LoopbackHttp::Reply;

namespace {

class AccountApiTest : public ::testing::Test
{
protected:
    Reply post(const std::string& path, const std::string& body, const std::string& token)
    {
        std::vector<std::string> headers = {"Velkaro-Key: " + service.apiKey(),
                                            "Content-Type: application/json"};
        if (!token.empty())
            headers.push_back("Authorization: Bearer " + token);
        return LoopbackHttp::call("POST", service.apiUrl() + path, body, headers);
    }

    // A device token of a known device, and a user token when a user is given.
    std::string token(const std::string& userId = "", const std::string& password = "")
    {
        service.addDevice("dev-acct", "pw-dev-acct");
        // "dev-acct:pw-dev-acct" in Base64.
        const std::vector<std::string> basic = {"Velkaro-Key: " + service.apiKey(),
                                                "Authorization: Basic ZGV2LWFjY3Q6cHctZGV2LWFjY3Q"};
        const std::string path = userId.empty() ? "auth/device" : "auth/user";
        const std::string body =
            userId.empty() ? ""
                           : R"({"user_id":")" + userId + R"(","password":")" + password + "\"}";
        Reply r = LoopbackHttp::call("POST", service.apiUrl() + path, body, basic);
        EXPECT_EQ(r.status, 200) << path << " " << r.body;
        return r.json()["access_token"].asString();
    }

    long loginStatus(const std::string& userId, const std::string& password)
    {
        service.addDevice("dev-acct", "pw-dev-acct");
        return LoopbackHttp::call("POST", service.apiUrl() + "auth/user",
                                  R"({"user_id":")" + userId + R"(","password":")" + password +
                                      "\"}",
                                  {"Velkaro-Key: " + service.apiKey(),
                                   "Authorization: Basic ZGV2LWFjY3Q6cHctZGV2LWFjY3Q"})
            .status;
    }

    long echoStatus(const std::string& token) { return post("echo", "", token).status; }

    TestService service;
};

TEST_F(AccountApiTest, RegisteredUsersCanLogIn)
{
    const std::string device = token();
    Reply r =
        post("user/register",
             R"({"user_id":"ann@example.com","password":"pw-ann-1","user_name":"Ann"})", device);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(r.json().isMember("error")) << r.body;
    EXPECT_EQ(service.state()["users"]["ann@example.com"]["user_name"], "Ann");
    EXPECT_EQ(loginStatus("ann@example.com", "pw-ann-1"), 200);
    EXPECT_EQ(loginStatus("ann@example.com", "pw-ann-2"), 401);

    // Only with a token.
    EXPECT_EQ(post("user/register", R"({"user_id":"bob","password":"pw-bob-1"})", "").status, 401);
}

TEST_F(AccountApiTest, RegistrationRefusalsAreNamedInAnOkAnswer)
{
    service.addUser("ann@example.com", "pw-ann-1");
    service.addUser("carl", "pw-carl-1");
    const std::string device = token();
    struct Case
    {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {R"({"user_id":"ann@example.com","password":"pw-new-1"})", "exist_user_id"},
        {R"({"user_id":"carl","password":"pw-new-1"})", "exist_user_id"},
        {R"({"user_id":"ANN@example.com","password":"pw-new-1"})", "exist_email"},
        {R"({"password":"pw-new-1"})", "invalid_user_id"},
        {R"({"user_id":"a b","password":"pw-new-1"})", "invalid_user_id"},
        {R"({"user_id":"x@y","password":"pw-new-1"})", "invalid_user_id"},
        {R"({"user_id":"@example.com","password":"pw-new-1"})", "invalid_user_id"},
        {R"({"user_id":"dora","password":"12345"})", "invalid_password"},
        {R"({"user_id":"dora"})", "invalid_password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Reply r = post("user/register", c.body, device);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["error"], c.error) << r.body;
    }
    EXPECT_EQ(service.state()["users"].size(), 2u);
    // Plain names are compared exactly: "Carl" is another user.
    EXPECT_FALSE(post("user/register", R"({"user_id":"Carl","password":"pw-new-1"})", device)
                     .json()
                     .isMember("error"));
}

TEST_F(AccountApiTest, UpdateChangesTheLoggedInUserOnly)
{
    service.addUser("ann", "pw-ann-1");
    const std::string user = token("ann", "pw-ann-1");
    EXPECT_EQ(post("user/update", R"({"password":"pw-ann-2"})", token()).status, 401);
    EXPECT_EQ(post("user/update", R"({"password":"short"})", user).status, 400);

    EXPECT_EQ(post("user/update", R"({"user_name":"Ann B"})", user).status, 200);
    EXPECT_EQ(loginStatus("ann", "pw-ann-1"), 200);
    EXPECT_EQ(post("user/update", R"({"password":"pw-ann-2"})", user).status, 200);
    EXPECT_EQ(loginStatus("ann", "pw-ann-1"), 401);
    EXPECT_EQ(loginStatus("ann", "pw-ann-2"), 200);
    EXPECT_EQ(service.state()["users"]["ann"]["user_name"], "Ann B");
}

TEST_F(AccountApiTest, UnregisterNeedsThePasswordAndEndsEveryTokenOfTheUser)
{
    service.addUser("ann", "pw-ann-1");
    service.addUser("bob", "pw-bob-1");
    const std::string first = token("ann", "pw-ann-1");
    const std::string second = token("ann", "pw-ann-1");
    const std::string bob = token("bob", "pw-bob-1");
    const std::string device = token();

    EXPECT_EQ(post("user/unregister", R"({"password":"pw-ann-1"})", device).status, 401);
    EXPECT_EQ(post("user/unregister", R"({"password":"pw-bob-1"})", first).status, 401);
    EXPECT_EQ(post("user/unregister", "", first).status, 401);
    EXPECT_TRUE(service.state()["users"].isMember("ann"));

    EXPECT_EQ(post("user/unregister", R"({"password":"pw-ann-1"})", first).status, 200);
    EXPECT_FALSE(service.state()["users"].isMember("ann"));
    EXPECT_EQ(echoStatus(first), 401);
    EXPECT_EQ(echoStatus(second), 401);
    EXPECT_EQ(echoStatus(bob), 200);
    EXPECT_EQ(echoStatus(device), 200);
    EXPECT_EQ(loginStatus("ann", "pw-ann-1"), 401);
}

TEST_F(AccountApiTest, PictureStorageTakesTheIssuedAddressOnly)
{
    EXPECT_EQ(post("device/upload/profile", "", "").status, 401);
    Reply issued = post("device/upload/profile", "", token());
    ASSERT_EQ(issued.status, 200);
    const std::string url = issued.json()["upload_url"].asString();
    const std::string prefix = service.baseUrl() + "/pictures/";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    const std::string path = url.substr(service.baseUrl().size());
    EXPECT_NE(post("device/upload/profile", "", token()).json()["upload_url"].asString(), url);

    const std::string jpeg("\xFF\xD8\xFF\x00 picture \x00\xFF\xD9", 16);
    const std::vector<std::string> asJpeg = {"Content-Type: image/jpeg"};
    EXPECT_EQ(LoopbackHttp::call("GET", url).status, 404);
    EXPECT_EQ(LoopbackHttp::call("PUT", prefix + "guessed.jpg", jpeg, asJpeg).status, 404);
    EXPECT_EQ(LoopbackHttp::call("PUT", url, jpeg, {"Content-Type: text/plain"}).status, 415);
    EXPECT_EQ(LoopbackHttp::call("DELETE", url).status, 405);
    EXPECT_TRUE(service.control("GET", "pictures").empty());

    Reply put = LoopbackHttp::call("PUT", url, jpeg, asJpeg);
    EXPECT_EQ(put.status, 200);
    Reply got = LoopbackHttp::call("GET", url);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.headers["content-type"], "image/jpeg");
    EXPECT_EQ(got.body, jpeg);
    const Json::Value listed = service.control("GET", "pictures")["dev-acct"];
    EXPECT_EQ(listed["path"], path);
    EXPECT_EQ(listed["size"].asUInt64(), jpeg.size());

    service.reset();
    EXPECT_EQ(LoopbackHttp::call("GET", url).status, 404);
    EXPECT_TRUE(service.control("GET", "pictures").empty());
}

} // namespace
