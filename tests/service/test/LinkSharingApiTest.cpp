// The double's partner link-sharing server: links made through the control
// endpoint, found by the service's key search, and reached by registration,
// token refresh, listing and file download, checked over real HTTP on
// loopback.

#include "LoopbackHttp.h"
#include "TestService.h"

#include <gtest/gtest.h>

using namespace ParceloraTest;
using Reply = LoopbackHttp::Reply;

namespace {

const char* RegisterBody =
    R"({"ext_user_info":{"ext_uid":"u1","ext_did":"d1","ext_dvc_type":5,"ext_os_type":10},)"
    R"("pkg":{"pv":"0.0.1","vc":"001"}})";

struct Partner
{
    std::string authz;
    std::string uid;
    std::string refresh;
    std::string access;
};

class LinkSharingApiTest : public ::testing::Test
{
protected:
    // A link with two files: a text and three bytes that are not text.
    Json::Value makeLink(const std::string& key = std::string())
    {
        Json::Value body(Json::objectValue);
        if (!key.empty())
            body["key"] = key;
        Json::Value a(Json::objectValue);
        a["name"] = "notes/a.txt";
        a["text"] = "first file\n";
        Json::Value b(Json::objectValue);
        b["name"] = "b.bin";
        b["base64"] = "AP8K";
        body["files"].append(a);
        body["files"].append(b);
        return service.control("POST", "linksharing/links", body);
    }

    Reply registerWith(const std::string& authz, const std::string& body = RegisterBody)
    {
        std::vector<std::string> headers = {"Content-Type: application/json"};
        if (!authz.empty())
            headers.push_back("Authorization: " + authz);
        return LoopbackHttp::call("POST", service.baseUrl() + "/register", body, headers);
    }

    Partner login(const std::string& authz)
    {
        Reply r = registerWith(authz);
        EXPECT_EQ(r.status, 200) << r.body;
        const Json::Value answer = r.json();
        return Partner{authz, answer["uid"].asString(), answer["refresh_token"].asString(),
                       answer["access_token"].asString()};
    }

    Reply refresh(const Partner& p)
    {
        return LoopbackHttp::call(
            "POST", service.baseUrl() + "/auth/v1/login", "{}",
            {"Authorization: " + p.authz, "Uid: " + p.uid, "Refresh-Token: " + p.refresh});
    }

    Reply listing(const Partner& p, const std::string& key)
    {
        return LoopbackHttp::call(
            "GET", service.baseUrl() + "/download/" + key, "",
            {"Authorization: " + p.authz, "Uid: " + p.uid, "Access-Token: " + p.access});
    }

    Reply keySearch(const std::string& key)
    {
        service.addDevice("dev-acct", "pw-dev-acct");
        // "dev-acct:pw-dev-acct" in Base64.
        Reply auth = LoopbackHttp::call("POST", service.apiUrl() + "auth/device", "",
                                        {"Velkaro-Key: " + service.apiKey(),
                                         "Authorization: Basic ZGV2LWFjY3Q6cHctZGV2LWFjY3Q"});
        EXPECT_EQ(auth.status, 200) << auth.body;
        return LoopbackHttp::call(
            "POST", service.apiUrl() + "key/search/" + key, "",
            {"Velkaro-Key: " + service.apiKey(),
             "Authorization: Bearer " + auth.json()["access_token"].asString()});
    }

    TestService service;
};

TEST_F(LinkSharingApiTest, KeySearchRegistrationListingAndFilesFitTogether)
{
    const Json::Value link = makeLink("LINK42AB");
    ASSERT_EQ(link["key"], "LINK42AB");

    // The service's key search names the link, its authorization and sharer,
    // in whatever case the key was typed.
    Reply search = keySearch("link42ab");
    ASSERT_EQ(search.status, 200) << search.body;
    const Json::Value found = search.json();
    EXPECT_EQ(found["is_link_sharing"], true);
    EXPECT_EQ(found["authz_key"], link["authz_key"]);
    EXPECT_EQ(found["device_id"], link["device_id"]);
    Reply terms = LoopbackHttp::call("GET", found["terms_url"].asString());
    EXPECT_EQ(terms.status, 200);
    EXPECT_FALSE(terms.body.empty());

    Reply reg = registerWith(found["authz_key"].asString());
    ASSERT_EQ(reg.status, 200) << reg.body;
    const Json::Value session = reg.json();
    EXPECT_FALSE(session["uid"].asString().empty());
    EXPECT_FALSE(session["refresh_token"].asString().empty());
    // The share server is the double itself.
    const Json::Value& url = session["urls"][0];
    EXPECT_EQ(url["scheme"].asString() + "://" + url["address"].asString() + ":" +
                  std::to_string(url["port"].asInt()),
              service.baseUrl());
    const Json::Value state = service.control("GET", "linksharing");
    EXPECT_EQ(state["users"][session["uid"].asString()]["ext_did"], "d1");

    Partner partner{found["authz_key"].asString(), session["uid"].asString(),
                    session["refresh_token"].asString(), session["access_token"].asString()};
    Reply list = listing(partner, "LINK42AB");
    ASSERT_EQ(list.status, 200) << list.body;
    const Json::Value contents = list.json()["contents"];
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0]["name"], "notes/a.txt");
    EXPECT_EQ(contents[0]["size"], 11);
    EXPECT_EQ(contents[1]["size"], 3);

    // Files need none of the partner's headers; ranges are honoured.
    EXPECT_EQ(LoopbackHttp::call("GET", contents[0]["original"].asString()).body, "first file\n");
    EXPECT_EQ(LoopbackHttp::call("GET", contents[1]["original"].asString()).body,
              std::string("\x00\xff\x0a", 3));
    Reply part =
        LoopbackHttp::call("GET", contents[0]["original"].asString(), "", {"Range: bytes=6-"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "file\n");
    EXPECT_EQ(part.headers["content-range"], "bytes 6-10/11");
    Reply beyond =
        LoopbackHttp::call("GET", contents[0]["original"].asString(), "", {"Range: bytes=11-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers["content-range"], "bytes */11");
}

TEST_F(LinkSharingApiTest, RefusalsNameTheirReason)
{
    const Json::Value mine = makeLink("MINE2345");
    const Json::Value other = makeLink("OTHER234");
    const Partner partner = login(mine["authz_key"].asString());
    Partner staleAccess = partner;
    staleAccess.access = "0000";
    Partner staleRefresh = partner;
    staleRefresh.refresh = "0000";
    Partner stranger = partner;
    stranger.authz = "not-a-link";

    struct Case
    {
        const char* what;
        Reply reply;
        long status;
        const char* rcode;
    };
    const Case cases[] = {
        {"register without authorization", registerWith(""), 401, "4000101001"},
        {"register with an unknown authorization", registerWith("not-a-link"), 401, "4000101001"},
        {"register without the package", registerWith(partner.authz, R"({"ext_user_info":{}})"),
         400, "4000001000"},
        {"refresh with a wrong token", refresh(staleRefresh), 400, "4000101003"},
        {"refresh with an unknown authorization", refresh(stranger), 401, "4000101001"},
        {"listing with a wrong access token", listing(staleAccess, "MINE2345"), 401, "4000101002"},
        // The partner knows its shares only in upper case; the client reads
        // the result code only from a successful answer.
        {"listing of a lower-case key", listing(partner, "mine2345"), 200, "4000201016"},
        {"listing of an unknown key", listing(partner, "NOSUCH23"), 200, "4000201016"},
        {"listing of another link's share", listing(partner, "OTHER234"), 403, "4000201017"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
        EXPECT_EQ(c.reply.json()["rcode"], c.rcode) << c.what;
        EXPECT_FALSE(c.reply.json().isMember("contents")) << c.what;
    }
    EXPECT_EQ(other["key"], "OTHER234");
}

TEST_F(LinkSharingApiTest, ExpiredTokensAreRefusedUntilRenewed)
{
    const Json::Value link = makeLink();
    const std::string key = link["key"].asString();
    Partner partner = login(link["authz_key"].asString());
    ASSERT_EQ(listing(partner, key).status, 200);

    EXPECT_EQ(service.control("POST", "linksharing/tokens/expire",
                              Json::Value(Json::objectValue))["expired"],
              2);
    EXPECT_EQ(listing(partner, key).status, 401);
    EXPECT_EQ(refresh(partner).status, 400);

    // A fresh registration starts over; an expired access token alone is
    // renewed by the refresh token.
    partner = login(link["authz_key"].asString());
    Json::Value accessOnly(Json::objectValue);
    accessOnly["kind"] = "access";
    EXPECT_EQ(service.control("POST", "linksharing/tokens/expire", accessOnly)["expired"], 1);
    EXPECT_EQ(listing(partner, key).status, 401);
    Reply renewed = refresh(partner);
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    partner.access = renewed.json()["access_token"].asString();
    EXPECT_EQ(listing(partner, key).status, 200);
}

TEST_F(LinkSharingApiTest, ResetForgetsLinksAndBadLinksAreRefused)
{
    const Json::Value link = makeLink("GONE2345");
    EXPECT_THROW(makeLink("gone2345"), std::runtime_error);
    Json::Value bad(Json::objectValue);
    bad["files"].append(Json::Value(Json::objectValue));
    EXPECT_THROW(service.control("POST", "linksharing/links", bad), std::runtime_error);

    service.reset();
    EXPECT_EQ(keySearch("GONE2345").status, 404);
    EXPECT_EQ(registerWith(link["authz_key"].asString()).status, 401);
    EXPECT_TRUE(service.control("GET", "linksharing")["links"].empty());
}

} // namespace
