// The REST client's time limits against servers that are slow on purpose: a
// request never waits longer than its limit, an answer that trickles in is
// given up, a long poll keeps the hold time it asked for, and a cancel does
// not wait for any of them.
#include "FixedReplyServer.h"
#include "TrickleServer.h"

#include "velkaro/rest/ServerInfo.h"
#include "velkaro/runtime/Delays.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

using namespace Velkaro;
using ParceloraTest::FixedReplyServer;
using ParceloraTest::TrickleServer;
using namespace std::chrono_literals;

namespace {

std::string jsonReply(std::size_t padding)
{
    const std::string body = "{\"pad\":\"" + std::string(padding, 'x') + "\"}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::size_t headerLength(const std::string& reply)
{
    return reply.find("\r\n\r\n") + 4;
}

class RestLimits : public ::testing::Test
{
protected:
    // Production limits divided by 100: the request limit is about a second,
    // the low-speed window a fraction of one.
    void SetUp() override { Delays::setDivisor(100); }
    void TearDown() override { Delays::setDivisor(1); }
};

} // namespace

TEST_F(RestLimits, SlowServersAreLeftWithinTheLimits)
{
    const std::string reply = jsonReply(400);
    const struct
    {
        const char* name;
        TrickleServer::Pace pace;
        // A long poll's own budget in seconds; 0 for an ordinary request.
        int holdBudget;
    } cases[] = {
        {"a server that never answers", {90s, 0, 0ms}, 0},
        {"a reply trickled from its first byte", {0ms, 0, 50ms}, 0},
        {"a long poll whose answer trickles after its headers",
         {0ms, headerLength(reply), 50ms},
         60},
        {"a long poll whose headers trickle", {0ms, 0, 50ms}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrickleServer server(reply, c.pace);
        ServerInfo info;
        info.setTimeout(c.holdBudget);
        Json::Value request(Json::objectValue);
        request["n"] = 1;
        Json::Value response;
        EXPECT_EQ(info.request(server.url("/slow"), request, response, false),
                  ServerInfo::ResultNoAnswer);
        EXPECT_EQ(info.lastCurlCode(), 28);
        EXPECT_TRUE(response.isNull());
        EXPECT_TRUE(server.clientLeftEarly());
    }
}

TEST_F(RestLimits, ALongPollWaitsOutItsHoldAndStillReadsTheAnswer)
{
    // Held far longer than the low-speed window and the ordinary request
    // limit, answered well within the poll's own budget.
    TrickleServer server(jsonReply(20), {3s, 1 << 20, 0ms});
    ServerInfo info;
    info.setTimeout(60);
    // A body goes out first, as the state exchanges send theirs.
    Json::Value request(Json::objectValue);
    request["file"] = std::string(100000, 'f');
    Json::Value response;
    EXPECT_EQ(info.request(server.url("/held"), request, response, false), 200);
    EXPECT_EQ(response["pad"].asString(), std::string(20, 'x'));
    EXPECT_FALSE(server.clientLeftEarly());
}

TEST_F(RestLimits, ACancelDropsAHeldRequestAtOnce)
{
    // The held request has the shortest limit a caller can give (a second,
    // never divided). libcurl looks at a quiet transfer only when one of its
    // timers runs out (the connect phase's, early on) or after a second
    // without news; a cancel that waited for that look would lose to the
    // limit, and the request would end as held out. The cancel comes once
    // the held request is past its connect phase: when an ordinary request,
    // sent meanwhile and held as well, has run out its much shorter limit.
    Delays::setDivisor(200);
    constexpr int tries = 5;
    for (int attempt = 0; attempt < tries; ++attempt) {
        FixedReplyServer server(jsonReply(2), FixedReplyServer::Hold::UntilReleased);
        FixedReplyServer clockServer(jsonReply(2), FixedReplyServer::Hold::UntilReleased);
        ServerInfo info;
        info.setTimeout(1);
        std::atomic<bool> ended{false};
        Json::Value response;
        const auto sent = std::chrono::steady_clock::now();
        auto status = std::async(std::launch::async, [&] {
            Json::Value request(Json::objectValue);
            request["n"] = 1;
            const int result = info.request(server.url("/held"), request, response, false);
            ended.store(true);
            return result;
        });
        ASSERT_TRUE(server.waitForConnections(1));
        ServerInfo clock;
        Json::Value clockRequest(Json::objectValue);
        Json::Value ignored;
        clock.request(clockServer.url("/clock"), clockRequest, ignored, false);
        const bool running = !ended.load();
        info.cancel();
        const auto canceled = std::chrono::steady_clock::now();
        const int result = status.get();
        // On a machine this busy the held request may have ended, or come
        // close to its limit, before the cancel: such a try shows nothing.
        if (!clock.lastHeldOut() || !running || canceled - sent > 800ms)
            continue;
        EXPECT_EQ(result, ServerInfo::ResultNoAnswer);
        EXPECT_EQ(info.lastCurlCode(), CURLE_ABORTED_BY_CALLBACK);
        EXPECT_FALSE(info.lastHeldOut());
        EXPECT_TRUE(response.isNull());
        // The connection is gone, not left for the server to pair with.
        EXPECT_TRUE(server.waitForHangUps(1));
        return;
    }
    FAIL() << "none of " << tries << " cancels came while the request was held";
}
