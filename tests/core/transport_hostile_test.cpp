// The local HTTP server against peers that lie: ranges that claim bytes they
// never carry, bodies cut short or too long, unreadable headers, NUL bytes in
// the target, and clients that hold connections open without ever finishing
// a request. Each peer is a raw socket written byte for byte.
#include "transport_LocalServerFixture.h"
#include "transport_RawClient.h"

#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/PassiveHttp.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace Velkaro;
using namespace TransportTest;

namespace {

using namespace std::chrono_literals;

class HostilePeer : public LocalServerFixture
{
protected:
    // Raw requests and their answers.
    RawClient::Response exchange(const std::string& bytes, const std::string& from = "127.0.0.1")
    {
        return RawClient::exchange(m_port, bytes, from);
    }

    // Every request that reached a registration has ended there.
    static bool settled(const EventLog& events)
    {
        return events.waitFor([](const std::vector<EventLog::Event>& all) {
            int open = 0;
            for (const auto& event : all)
                open += event.type == Transfer::EventStart ? 1
                        : event.type == Transfer::EventEnd ? -1
                                                           : 0;
            return open == 0;
        });
    }

    static bool anyReached(const EventLog& events, std::uint64_t size)
    {
        for (const auto& event : events.events()) {
            if (event.offset >= size)
                return true;
        }
        return false;
    }

    // Holds many idle and slow connections from one address while the peer
    // fetches a file.
    static constexpr unsigned IdleCount = 1100;
    void lockOutAttempt(const std::string& from);

    // Enough descriptors for both ends of every connection a case opens.
    static bool raiseDescriptorLimit(rlim_t wanted)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
        if (limit.rlim_cur >= wanted)
            return true;
        if (limit.rlim_max < wanted)
            return false;
        limit.rlim_cur = wanted;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
};

TEST_F(HostilePeer, APutCompletesOnlyWithBytesThatArrivedInWholeRequests)
{
    // The peer gets the production stall time: this case takes many requests.
    Delays::setDivisor(1);
    const std::string bytes = patternBytes(1000, 21);
    const std::string target = "/t/put/lies.bin";
    MemorySink sink(bytes.size());
    EventLog events;
    HttpServer::registerReceive(url(target), bytes.size(), sink.writer(), 0, events.function(),
                                nullptr);
    auto waiting =
        std::async(std::launch::async, [&] { return HttpServer::waitAll({url(target)}); });

    struct Lie
    {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Lie> lies = {
        {"an empty body that names the last byte",
         RawClient::request("PUT", target, {"Content-Range: bytes 999-999/1000"}), 400},
        {"an empty body that starts at the end",
         RawClient::request("PUT", target, {"Content-Range: bytes 1000-1000/1000"}), 416},
        {"an empty body without a range", RawClient::request("PUT", target), 200},
        {"a body longer than the file",
         RawClient::request("PUT", target, {}, patternBytes(1200, 22)), 413},
        {"a range shorter than its body",
         RawClient::request("PUT", target, {"Content-Range: bytes 0-9/1000"}, bytes.substr(0, 20)),
         400},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        EXPECT_EQ(exchange(lie.request).status, lie.status);
        ASSERT_TRUE(settled(events));
    }

    // A chunked body that runs past the end is cut off where it would.
    {
        RawClient client(m_port);
        ASSERT_TRUE(client.send(RawClient::request(
            "PUT", target, {"Content-Range: bytes 990-999/1000", "Transfer-Encoding: chunked"})));
        client.send("14\r\n" + std::string(20, 'x') + "\r\n0\r\n\r\n");
        EXPECT_NE(client.read().status, 200);
        ASSERT_TRUE(settled(events));
    }
    // A body that breaks off one byte short: its bytes may be stored, but
    // they finish nothing.
    {
        RawClient client(m_port);
        ASSERT_TRUE(client.send(RawClient::request("PUT", target, {"Content-Length: 1000"}) +
                                bytes.substr(0, 999)));
        ASSERT_TRUE(events.waitFor([](const std::vector<EventLog::Event>& all) {
            return !all.empty() && all.back().type == Transfer::EventProgress;
        }));
    }
    ASSERT_TRUE(settled(events));

    EXPECT_FALSE(anyReached(events, bytes.size()));
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);

    // The real upload still lands, and only it ends the wait.
    ParceloraTest::writeFile(m_dir + "/whole", bytes);
    EXPECT_EQ(
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-T", m_dir + "/whole", url(target)}).out,
        "200");
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(sink.data() == bytes);
    const auto all = events.events();
    EXPECT_EQ(all.back().type, Transfer::EventEnd);
    EXPECT_EQ(all.back().offset, bytes.size());
}

TEST_F(HostilePeer, BytesHeldBeforeAResumedStartAreNotWrittenOver)
{
    const std::string bytes = patternBytes(1000, 29);
    const std::string target = "/t/put/resumed.bin";
    MemorySink sink(bytes.size());
    HttpServer::registerReceive(url(target), bytes.size(), sink.writer(), 500, {}, nullptr);
    struct Overwrite
    {
        const char* range;
        std::size_t from;
    };
    for (const Overwrite& lie : {Overwrite{"", 0}, Overwrite{"bytes 0-999/1000", 0},
                                 Overwrite{"bytes 499-999/1000", 499}}) {
        SCOPED_TRACE(lie.range);
        std::vector<std::string> headers;
        if (*lie.range)
            headers.push_back(std::string("Content-Range: ") + lie.range);
        const std::string junk(bytes.size() - lie.from, 'j');
        EXPECT_EQ(exchange(RawClient::request("PUT", target, headers, junk)).status, 416);
    }
    EXPECT_EQ(sink.written(), 0u);

    const auto tail = exchange(RawClient::request(
        "PUT", target, {"Content-Range: bytes 500-999/1000"}, bytes.substr(500)));
    EXPECT_EQ(tail.status, 200);
    EXPECT_TRUE(HttpServer::waitAll({url(target)}));
    EXPECT_TRUE(sink.data().substr(500) == bytes.substr(500));
    EXPECT_EQ(sink.written(), 500u);
}

TEST_F(HostilePeer, AGetFromTheEndIsRefusedAndAPartialGetEndsNoRound)
{
    Delays::setDivisor(1);
    const std::string bytes = patternBytes(1000, 23);
    const std::string target = "/t/get/lies.bin";
    EventLog events;
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url(target), events.function(),
                             nullptr);
    auto waiting =
        std::async(std::launch::async, [&] { return HttpServer::waitAll({url(target)}); });

    const auto atEnd = exchange(RawClient::request("GET", target, {"Range: bytes=1000-"}));
    EXPECT_EQ(atEnd.status, 416);
    EXPECT_EQ(atEnd.header("content-range"), "bytes */1000");
    ASSERT_TRUE(settled(events));

    // The last ten bytes arrive whole, but the file is not whole at the peer.
    const auto tail = exchange(RawClient::request("GET", target, {"Range: bytes=990-"}));
    EXPECT_EQ(tail.status, 206);
    EXPECT_TRUE(tail.body == bytes.substr(990));
    ASSERT_TRUE(settled(events));

    EXPECT_FALSE(anyReached(events, bytes.size()));
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);

    const auto whole = exchange(RawClient::request("GET", target));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(waiting.get());
    const auto all = events.events();
    EXPECT_EQ(all.back().type, Transfer::EventEnd);
    EXPECT_EQ(all.back().offset, bytes.size());
}

TEST_F(HostilePeer, RefusedRequestsDoNotKeepAStalledTransferAlive)
{
    const std::string bytes = patternBytes(1000, 24);
    const std::string target = "/t/get/stalled.bin";
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url(target), {}, nullptr);
    auto waiting =
        std::async(std::launch::async, [&] { return HttpServer::waitAll({url(target)}); });
    // Far longer than the stall time at this divisor: only a wait that counts
    // refused requests as progress is still running at the end of it.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    const std::string refused = RawClient::request("GET", target, {"Range: bytes=5000-"});
    while (waiting.wait_for(0s) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp)
        exchange(refused);
    ASSERT_EQ(waiting.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

TEST_F(HostilePeer, UnreadableRangesAndTargetsAreRefused)
{
    const std::string bytes = patternBytes(100, 25);
    MemorySink sink(bytes.size());
    HttpServer::registerReceive(url("/t/put/odd"), bytes.size(), sink.writer(), 0, {}, nullptr);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/get/odd"), {}, nullptr);

    const std::string body = bytes.substr(0, 10);
    for (const char* range : {"bytes x-9/100", "0-9/100", "bytes=0-9", "bytes 9-0/100",
                              "bytes */100", "bytes 0-99999999999999999999999/100", "bytes 0-9",
                              "bytes -9/100", "bytes 0-9/100 junk"}) {
        SCOPED_TRACE(range);
        EXPECT_EQ(exchange(RawClient::request("PUT", "/t/put/odd",
                                              {std::string("Content-Range: ") + range}, body))
                      .status,
                  400);
    }
    EXPECT_EQ(sink.written(), 0u);

    // A NUL byte ends the target early for anyone reading it as a C string:
    // such a request names no registration, whatever comes before the NUL.
    for (const std::string& target :
         {std::string("/t/get/odd\0/x", 13), std::string("/t/get/odd%00"),
          std::string("/t/get/odd%00/x")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(exchange(RawClient::request("GET", target)).status, 400);
    }
    // A long header block, whatever the library does with it, is no NUL.
    std::vector<std::string> padding;
    for (int i = 0; i < 60; ++i)
        padding.push_back("X-Pad-" + std::to_string(i) + ": " + std::string(250, 'p'));
    const auto padded = exchange(RawClient::request("GET", "/t/get/odd?x=%41", padding));
    EXPECT_EQ(padded.status, 404);
    padding.push_back("Range: bytes=0-9");
    const auto fetched = exchange(RawClient::request("GET", "/t/get/odd", padding));
    EXPECT_EQ(fetched.status, 206);
    EXPECT_TRUE(fetched.body == bytes.substr(0, 10));
    EXPECT_FALSE(HttpServer::waitAll({url("/t/get/odd")}));
    HttpServer::waitAll({url("/t/put/odd")});
}

TEST_F(HostilePeer, RangesEndWhereAskedAndNameTheirLastByte)
{
    const std::string bytes = patternBytes(1000, 26);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/get/ranges"), {},
                             nullptr);
    struct Case
    {
        std::string range;
        int status;
        std::size_t first;
        std::size_t length;
        std::string contentRange;
    };
    const std::vector<Case> cases = {
        {"", 200, 0, 1000, ""},
        {"bytes=0-", 200, 0, 1000, ""},
        {"bytes=100-", 206, 100, 900, "bytes 100-999/1000"},
        {"bytes=10-19", 206, 10, 10, "bytes 10-19/1000"},
        {"bytes=999-999", 206, 999, 1, "bytes 999-999/1000"},
        {"bytes=990-5000", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=0-9", 206, 0, 10, "bytes 0-9/1000"},
        // Not a range this server serves: the whole file, as if not asked.
        {"bytes=20-10", 200, 0, 1000, ""},
        {"bytes=-100", 200, 0, 1000, ""},
        {"bytes=0-1,5-6", 200, 0, 1000, ""},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=1001-1002", 416, 0, 0, "bytes */1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<std::string> headers;
        if (!c.range.empty())
            headers.push_back("Range: " + c.range);
        auto answer = exchange(RawClient::request("GET", "/t/get/ranges", headers));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.body == bytes.substr(c.first, c.length));
        EXPECT_EQ(answer.header("content-range"), c.contentRange);
    }
    EXPECT_TRUE(HttpServer::waitAll({url("/t/get/ranges")}));
}

TEST_F(HostilePeer, OneConnectionCarriesRequestAfterRequest)
{
    const std::string bytes = patternBytes(5000, 27);
    MemorySink sink(bytes.size());
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/ka/get"), {}, nullptr);
    HttpServer::registerReceive(url("/t/ka/put"), bytes.size(), sink.writer(), 0, {}, nullptr);

    RawClient client(m_port);
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.send(RawClient::request("GET", "/t/ka/get")));
        const auto got = client.read();
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(got.body == bytes);
        EXPECT_FALSE(got.closed);
    }
    ASSERT_TRUE(client.send(RawClient::request(
        "PUT", "/t/ka/put", {"Content-Range: bytes 0-2499/5000"}, bytes.substr(0, 2500))));
    EXPECT_EQ(client.read().status, 200);
    ASSERT_TRUE(client.send(RawClient::request(
        "PUT", "/t/ka/put", {"Content-Range: bytes 2500-4999/5000"}, bytes.substr(2500))));
    const auto last = client.read();
    EXPECT_EQ(last.status, 200);
    EXPECT_FALSE(last.closed);
    EXPECT_TRUE(HttpServer::waitAll({url("/t/ka/get"), url("/t/ka/put")}));
    EXPECT_TRUE(sink.data() == bytes);
}

TEST_F(HostilePeer, OneAddressHoldsAtMostItsShareAndIdleOnesGiveWay)
{
    // Idle connections must outlive the case.
    restartWithDivisor(1);
    const auto limits = HttpServer::connectionLimits();
    ASSERT_GT(limits.perAddress, 0u);
    ASSERT_LT(limits.perAddress, limits.total);
    const unsigned count = limits.perAddress + 10;
    ASSERT_TRUE(raiseDescriptorLimit(3 * count + 64));
    const std::string tiny = "x";
    HttpServer::registerSend(memoryReader(tiny), 0, 1, url("/t/tiny"), {}, nullptr);

    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<RawClient*> idle;
    for (unsigned i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<RawClient>(m_port, "127.0.0.2"));
        ASSERT_TRUE(clients.back()->connected());
        idle.push_back(clients.back().get());
    }
    // What goes beyond the address's share is closed.
    EXPECT_GE(RawClient::waitUntilClosed(idle, count - limits.perAddress, 30s),
              count - limits.perAddress);
    // A client of that address that does ask is served all the same, on a
    // connection that stays.
    RawClient asking(m_port, "127.0.0.2");
    ASSERT_TRUE(asking.send(RawClient::request("GET", "/t/tiny")));
    const auto answer = asking.read();
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(asking.closedNow());
    // It took the place of an idle one.
    EXPECT_GE(RawClient::waitUntilClosed(idle, count - limits.perAddress + 1, 30s),
              count - limits.perAddress + 1);
    EXPECT_TRUE(HttpServer::waitAll({url("/t/tiny")}));
}

TEST_F(HostilePeer, AllAddressesTogetherHoldAtMostTheTotal)
{
    restartWithDivisor(1);
    const auto limits = HttpServer::connectionLimits();
    const unsigned perAddress = limits.perAddress - 1;
    const unsigned addresses = limits.total / perAddress + 2;
    ASSERT_TRUE(raiseDescriptorLimit(3 * addresses * perAddress + 64));
    const std::string tiny = "x";
    HttpServer::registerSend(memoryReader(tiny), 0, 1, url("/t/tiny"), {}, nullptr);

    // Every client asks at once and keeps its connection.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (unsigned a = 0; a < addresses; ++a) {
        const std::string from = "127.0.1." + std::to_string(a + 1);
        for (unsigned i = 0; i < perAddress; ++i) {
            clients.push_back(std::make_unique<RawClient>(m_port, from));
            ASSERT_TRUE(clients.back()->connected());
            clients.back()->send(RawClient::request("GET", "/t/tiny"));
        }
    }
    // Those beyond the total are closed unanswered, or wait unaccepted.
    std::vector<RawClient*> answered;
    auto patience = 10s;
    for (auto& client : clients) {
        const auto answer = client->read(patience);
        if (answer.status == 200)
            answered.push_back(client.get());
        else if (!answer.closed)
            patience = 0s;
    }
    EXPECT_GT(answered.size(), 0u);
    // One that was answered just before it made way is gone now: only those
    // the server still holds answer again.
    unsigned held = 0;
    for (RawClient* client : answered) {
        if (client->send(RawClient::request("GET", "/t/tiny")) && client->read().status == 200)
            ++held;
    }
    EXPECT_LE(held, limits.total);
    EXPECT_GT(held, 0u);
    clients.clear();
    EXPECT_TRUE(HttpServer::waitAll({url("/t/tiny")}));
}

TEST_F(HostilePeer, IdleConnectionsCannotLockOutThePeer)
{
    // More descriptors than select() can watch, on both sides of loopback.
    if (!raiseDescriptorLimit(3 * IdleCount + 64))
        GTEST_SKIP() << "the descriptor limit does not allow " << 3 * IdleCount << " sockets";
    // From another host, and from the peer's own address.
    for (const char* from : {"127.0.0.3", "127.0.0.1"}) {
        SCOPED_TRACE(from);
        lockOutAttempt(from);
    }
}

void HostilePeer::lockOutAttempt(const std::string& from)
{
    restartWithDivisor(1);
    const std::string bytes = patternBytes(100000, 28);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/get/busy"), {}, nullptr);

    std::vector<std::unique_ptr<RawClient>> idle;
    for (unsigned i = 0; i < IdleCount; ++i)
        idle.push_back(std::make_unique<RawClient>(m_port, from));
    // The last of them start a request and never finish its headers.
    for (unsigned i = IdleCount - 50; i < IdleCount; ++i)
        idle[i]->send("GET /t/get/busy HTTP/1.1\r\nHost: x\r\nX-Slow: ");

    auto fetched = curl({"-o", m_dir + "/busy", "-w", "%{http_code}", url("/t/get/busy")});
    EXPECT_EQ(fetched.out, "200") << fetched.err;
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/busy") == bytes);
    EXPECT_TRUE(HttpServer::waitAll({url("/t/get/busy")}));
}

TEST_F(HostilePeer, HeadersThatNeverEndAreCutOffAtTheDeadline)
{
    // The drip comes faster than the idle time-out, so only a deadline for
    // the whole header ends this connection.
    const auto idle = std::max<std::chrono::milliseconds>(
        1s, Delays::scaled(Delays::LocalServerConnectionTimeout));
    const auto drip = idle / 10;
    RawClient client(m_port);
    ASSERT_TRUE(client.send("GET /t/slow HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    bool closed = false;
    for (int i = 0; i < 300 && !closed; ++i) {
        std::this_thread::sleep_for(drip);
        closed = !client.send("a") || client.closedNow();
    }
    EXPECT_TRUE(closed);
}

} // namespace
