/*
 * Tests the report sender, which posts one signed report to the test service's ping endpoint.
 * Nothing goes out until a click id is stored in the per-user registry. The body is fixed fields
 * plus that id, and the signature is the SHA-1 hex of the credential setting followed by the body.
 * The test service checks each ping with the same credential and lists it under "pings", while its
 * request log holds every post.
 */
#include "IronSender.h"
#include "GlobalConfig.h"
#include "ServicesCase.h"

#include <QCryptographicHash>
#include <QTest>

#include <gtest/gtest.h>

using ServicesTest::ServicesCase;

class IronSenderTest : public ServicesCase
{
protected:
    // Returns once at least count pings are listed; more may have arrived, so callers check the
    // exact size themselves.
    Json::Value waitForPings(size_t count) { return waitForEntries("pings", count); }
};

TEST_F(IronSenderTest, WithoutAClickIdNothingIsSent)
{
    startSettings();
    IronSender* sender = IronSender::instance();
    EXPECT_TRUE(sender->body().isEmpty());
    EXPECT_TRUE(sender->signature().isEmpty());
    sender->send();
    // An empty click id counts as none, so these sends post nothing either.
    setRegistryValue("ironUUID", "");
    sender->send();
    sender->send();

    // The first report that can go out is the only one that ever arrives.
    setRegistryValue("ironUUID", "click-1");
    sender->send();
    const Json::Value pings = waitForPings(1);
    // Exactly one ping and one request: the earlier sends were dropped, not kept to go out with
    // this one.
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(service().requests("/ping/").size(), 1u);
}

TEST_F(IronSenderTest, EachSendPostsTheSignedReportAsThePartnerChecksIt)
{
    startSettings();
    setRegistryValue("ironUUID", "c-42");
    IronSender* sender = IronSender::instance();
    const std::string body = "AC=tolquin&offername=Parcelora&clickid=c-42&conv_type=Transfer";
    EXPECT_EQ(sender->body().toStdString(), body);

    sender->send();
    // Waiting for the first ping before the second send keeps the two reports in order in both
    // lists.
    waitForPings(1);
    sender->send();
    const Json::Value pings = waitForPings(2);
    ASSERT_EQ(pings.size(), 2u);
    for (const Json::Value& ping : pings) {
        // The double checks the SHA-1 of its credential followed by the body.
        EXPECT_TRUE(ping["valid"].asBool());
        EXPECT_EQ(ping["body"].asString(), body);
        EXPECT_EQ(ping["psh"].asString(), sender->signature().toStdString());
        EXPECT_EQ(ping["content_type"].asString(), "text/html");
    }
    const Json::Value requests = service().requests("/ping/");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"].asString(), "POST");
    // The signature travels as the psh query parameter of the POST.
    EXPECT_EQ(requests[0]["query"].asString(), "psh=" + sender->signature().toStdString());
    // The credential is only mixed into the signature.
    for (const Json::Value& request : requests) {
        EXPECT_EQ(request["body"].asString().find(GlobalConfig::DefaultPingCredential),
                  std::string::npos);
        EXPECT_EQ(request["query"].asString().find(GlobalConfig::DefaultPingCredential),
                  std::string::npos);
    }
}

TEST_F(IronSenderTest, AClickIdIsTakenAsItIsAndTheCredentialIsASetting)
{
    startSettings({{"PINGCREDENTIAL", "0123456789abcdefABCDEF0123456789"}});
    Json::Value credential(Json::objectValue);
    credential["credential"] = "0123456789abcdefABCDEF0123456789";
    // Gives the test service the same credential, so pings signed with the setting rather than the
    // default can pass.
    service().control("POST", "ping", credential);
    setRegistryValue("ironUUID", "a&b=c");

    IronSender* sender = IronSender::instance();
    // The id a&b=c lands in the body as it is, with no percent-escaping.
    const QString body =
        QStringLiteral("AC=tolquin&offername=Parcelora&clickid=a&b=c&conv_type=Transfer");
    EXPECT_EQ(sender->body(), body);
    // Signed over the credential and the body, never the body alone.
    EXPECT_EQ(sender->signature(),
              QString::fromLatin1(
                  QCryptographicHash::hash(("0123456789abcdefABCDEF0123456789" + body).toUtf8(),
                                           QCryptographicHash::Sha1)
                      .toHex()));
    EXPECT_NE(sender->signature(),
              QString::fromLatin1(
                  QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha1).toHex()));

    sender->send();
    const Json::Value pings = waitForPings(1);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_TRUE(pings[0]["valid"].asBool());
    EXPECT_EQ(pings[0]["body"].asString(), body.toStdString());
}

TEST_F(IronSenderTest, ANewReportAbandonsOneStillUnderWay)
{
    startSettings();
    setRegistryValue("ironUUID", "c-7");
    Json::Value held(Json::arrayValue);
    held.append(Json::Value(Json::objectValue));
    held[0]["hold"] = true;
    // This one-entry script makes the test service hold the next request without answering.
    service().script("/ping/", held);

    IronSender* sender = IronSender::instance();
    sender->send();
    // Waits until the held request has reached the service, so the second send surely overlaps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().requests("/ping/").size() == 1; },
                                int(ParceloraTest::TestDelays::Deadline.count())));
    // The second goes out while the first waits, and is answered.
    sender->send();
    const Json::Value pings = waitForPings(1);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_TRUE(pings[0]["valid"].asBool());
    EXPECT_EQ(service().requests("/ping/").size(), 2u);
    // Frees the held request so it does not linger past the test.
    service().releaseHeld("/ping/");
}
