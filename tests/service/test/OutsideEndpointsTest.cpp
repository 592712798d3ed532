// The endpoints beside the service that the program's background reports and
// its update check talk to: the update document, the analytics collection
// endpoint and the partner's conversion pixel, over real HTTP on loopback.

#include "LoopbackHttp.h"
#include "TestService.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ParceloraTest;
using Reply = LoopbackHttp::Reply;

using Fields = TestService::HitFields;

// Fixture for the endpoints outside the API prefix. gtest builds a new fixture for each test, so
// each test gets its own TestService, and url() puts that double's base URL in front of a path.
class OutsideEndpointsTest : public ::testing::Test
{
protected:
    std::string url(const std::string& path) const { return service.baseUrl() + path; }

    TestService service;
};

TEST_F(OutsideEndpointsTest, UpdateDocumentCarriesTheThreeElementsTheTestSets)
{
    // This first fetch sees the default update state. The end of this test pins that state down:
    // version "3.5.17", need_update "no" and an empty location.
    Reply plain = LoopbackHttp::call("GET", url("/update/version.php?version=3.5.17"));
    ASSERT_EQ(plain.status, 200) << plain.body;
    EXPECT_EQ(plain.headers["content-type"], "text/xml; charset=utf-8");
    EXPECT_NE(plain.body.find("<Version>3.5.17</Version>"), std::string::npos) << plain.body;
    EXPECT_NE(plain.body.find("<NeedToBeUpdated>no</NeedToBeUpdated>"), std::string::npos);
    // No installer is offered until a test names one.
    EXPECT_EQ(plain.body.find("Location"), std::string::npos) << plain.body;

    Json::Value changes(Json::objectValue);
    changes["version"] = "3.6";
    changes["need_update"] = "yes";
    // The location holds "&", "<" and ">" so the check below can see the double escape them in
    // XML: "&" becomes "&amp;", "<" becomes "&lt;" and ">" becomes "&gt;".
    changes["location"] = "http://127.0.0.1:9/setup?a=1&b=<2>";
    service.control("POST", "update", changes);
    Reply changed = LoopbackHttp::call("GET", url("/update/version.php?version=3.5.17"));
    EXPECT_NE(changed.body.find("<Version>3.6</Version>"), std::string::npos) << changed.body;
    EXPECT_NE(changed.body.find("<NeedToBeUpdated>yes</NeedToBeUpdated>"), std::string::npos);
    EXPECT_NE(
        changed.body.find("<Location>http://127.0.0.1:9/setup?a=1&amp;b=&lt;2&gt;</Location>"),
        std::string::npos)
        << changed.body;

    // The version asked with is recorded with the request.
    Json::Value asked = service.requests("/update/version.php");
    // Each of the two fetches above left one record. The query is kept raw, without the leading
    // "?".
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["query"].asString(), "version=3.5.17");

    // The document path serves only GET, and other paths under /update answer 404.
    EXPECT_EQ(LoopbackHttp::call("POST", url("/update/version.php")).status, 405);
    EXPECT_EQ(LoopbackHttp::call("GET", url("/update/other")).status, 404);
    Json::Value wrong(Json::objectValue);
    // A number where text is expected is refused. TestService::control reports that refusal as
    // std::runtime_error.
    wrong["version"] = 4;
    EXPECT_THROW(service.control("POST", "update", wrong), std::runtime_error);

    // The three reads below show that reset restores all three defaults.
    service.reset();
    EXPECT_EQ(service.control("GET", "update")["need_update"].asString(), "no");
    EXPECT_EQ(service.control("GET", "update")["version"].asString(), "3.5.17");
    EXPECT_EQ(service.control("GET", "update")["location"].asString(), "");
}

TEST_F(OutsideEndpointsTest, AnalyticsHitsAreKeptFieldByFieldInTheirOrder)
{
    // Hits go out as form bodies. A POST with any other content type, or any GET, is refused and
    // not kept, as the two checks below show.
    const std::vector<std::string> form = {"Content-Type: application/x-www-form-urlencoded"};
    // The body mixes percent escapes (%26 and %3D), an empty value and a literal blank. "a%26b" is
    // stored as "a&b", so decoding happens after the body is split on "&".
    Reply first = LoopbackHttp::call("POST", url("/analytics/collect"),
                                     "v=1&t=event&el=a%26b&ec=&ea=with blank&x=%3D", form);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.headers["content-type"], "image/gif");
    ASSERT_EQ(
        LoopbackHttp::call("POST", url("/analytics/collect"), "v=1&t=screenview", form).status,
        200);

    // Not a form body, or not a POST: refused and not kept.
    EXPECT_EQ(
        LoopbackHttp::call("POST", url("/analytics/collect"), "v=1", {"Content-Type: text/plain"})
            .status,
        400);
    EXPECT_EQ(LoopbackHttp::call("GET", url("/analytics/collect?v=1")).status, 405);

    // Only the two accepted hits are stored, in arrival order. The 400 and the 405 requests left
    // nothing behind.
    const std::vector<Fields> hits = service.analyticsHits();
    ASSERT_EQ(hits.size(), 2u);
    // The expected fields follow the order in which they were sent, and they include the empty
    // "ec".
    EXPECT_EQ(hits[0], (Fields{{"v", "1"},
                               {"t", "event"},
                               {"el", "a&b"},
                               {"ec", ""},
                               {"ea", "with blank"},
                               {"x", "="}}));
    EXPECT_EQ(hits[1], (Fields{{"v", "1"}, {"t", "screenview"}}));

    service.reset();
    EXPECT_TRUE(service.analyticsHits().empty());
}

TEST_F(OutsideEndpointsTest, PingsAreCheckedAgainstTheSharedCredential)
{
    // The double stores this body verbatim with the ping, together with its content type.
    const std::string body = "AC=tolquin&offername=Parcelora&clickid=c-42&conv_type=Transfer";
    // SHA-1 of the built-in credential followed by the body.
    const std::string signature = "ba6a9c9279e05876e991ac1cc1005a3859845399";
    // The psh digest is checked against the credential and the body. The same body with forty
    // zeros in place of the digest gets 403 and a JSON error.
    Reply good = LoopbackHttp::call("POST", url("/ping/?psh=" + signature), body,
                                    {"Content-Type: text/html"});
    EXPECT_EQ(good.status, 200) << good.body;
    Reply bodyAlone = LoopbackHttp::call("POST", url("/ping/?psh=" + std::string(40, '0')), body,
                                         {"Content-Type: text/html"});
    EXPECT_EQ(bodyAlone.status, 403);
    EXPECT_EQ(bodyAlone.json()["error"].asString(), "bad_signature");

    // Setting a new credential over the control endpoint changes what every later psh is checked
    // against.
    Json::Value credential(Json::objectValue);
    credential["credential"] = "cred-";
    service.control("POST", "ping", credential);
    // A 200 here means this digest matches the credential set just above, with the body as it was
    // sent.
    EXPECT_EQ(LoopbackHttp::call("POST", url("/ping/?psh=1d0728c44a43269f5365d3fbc982613a3697e538"),
                                 "AC=x&clickid=a=b", {"Content-Type: text/html"})
                  .status,
              200);
    // /ping/ accepts only POST.
    EXPECT_EQ(LoopbackHttp::call("GET", url("/ping/?psh=" + signature)).status, 405);

    // All three POSTs were kept, the refused one included (valid false). The GET refused with 405
    // was not kept.
    Json::Value pings = service.control("GET", "pings");
    ASSERT_EQ(pings.size(), 3u);
    EXPECT_EQ(pings[0]["psh"].asString(), signature);
    EXPECT_EQ(pings[0]["body"].asString(), body);
    EXPECT_EQ(pings[0]["content_type"].asString(), "text/html");
    EXPECT_TRUE(pings[0]["valid"].asBool());
    EXPECT_FALSE(pings[1]["valid"].asBool());
    EXPECT_TRUE(pings[2]["valid"].asBool());

    // Reset forgets the pings and restores the built-in credential.
    service.reset();
    EXPECT_EQ(service.control("GET", "pings").size(), 0u);
    // After reset the first signature is accepted again, so the built-in credential is back.
    EXPECT_EQ(LoopbackHttp::call("POST", url("/ping/?psh=" + signature), body,
                                 {"Content-Type: text/html"})
                  .status,
              200);
}
