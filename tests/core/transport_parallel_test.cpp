/*
 * Tests the multi-part HTTP transports against a local nginx and the built-in HttpServer. The
 * fixture writes ten files of different sizes into a served directory, and each test queues parts
 * on an ActiveMultiHttp or PassiveMultiHttp and runs them with a parallel count. An EventLog
 * records start, progress and end events, which the tests use to check concurrency, order and
 * completion. A MemorySink closed with true holds its writer, so the test decides when that part
 * may finish. Delays::setDivisor shortens retry and stall times, and TearDown puts it back to 1.
 */
#include "transport_TestPeers.h"

#include "TestEnvironment.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/transport/ActiveMultiHttp.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/PassiveMultiHttp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <set>
#include <thread>

using namespace Velkaro;
using namespace TransportTest;
using ParceloraTest::TestEnvironment;

namespace {

// Copies each char into one wchar_t as it is, with no decoding.
std::wstring wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

class ParallelTransport : public ::testing::Test
{
protected:
    // File i is 200000 + 7919*i bytes long (200000 for f0, 271271 for f9), and its second pattern
    // argument is 100+i, so the ten files differ in size and content.
    void SetUp() override
    {
        m_www = TestEnvironment::makeTempDir("www");
        m_dir = TestEnvironment::makeTempDir("local");
        for (int i = 0; i < 10; ++i) {
            m_files.push_back(patternBytes(200000 + 7919 * i, 100 + i));
            ParceloraTest::writeFile(m_www + "/f" + std::to_string(i), m_files.back());
        }
    }
    // Some tests raise the divisor to 20 or 50; resetting it here keeps shortened delays from
    // reaching later tests.
    void TearDown() override { Delays::setDivisor(1); }

    std::string local(int i) const { return m_dir + "/f" + std::to_string(i); }

    std::string m_www;
    std::string m_dir;
    std::vector<std::string> m_files;
};

// Ten downloads at a parallel count of 3, then the same files uploaded under /up/ at 4; each file
// read back must match the one that was served.
TEST_F(ParallelTransport, DownloadsAndUploadsManyFilesFromNginx)
{
    NginxServer nginx(m_www);
    ActiveMultiHttp download;
    EventLog events;
    download.setEventHandler(events.function());
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(download.receiveToFile(nginx.url("/f" + std::to_string(i)), m_files[i].size(),
                                           wide(local(i)), 0));
    }
    // Queued only: nothing has moved yet.
    EXPECT_TRUE(events.events().empty());
    // Runs the whole queue with at most three parts at once and returns only when the queue is
    // done.
    ASSERT_TRUE(download.transferAll(3));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(ParceloraTest::readFile(local(i)) == m_files[i]) << i;
    EXPECT_LE(events.maxConcurrent(), 3);
    EXPECT_EQ(events.started(), 10);

    ActiveMultiHttp upload;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(upload.sendFromFile(wide(local(i)), 0, nginx.url("/up/f" + std::to_string(i))));
    ASSERT_TRUE(upload.transferAll(4));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(ParceloraTest::readFile(m_www + "/up/f" + std::to_string(i)) == m_files[i]);
}

// All ten sinks hold their writers, so five parts fill the slots and stay there. transferAll
// blocks, so it runs on another thread while this one watches the events.
TEST_F(ParallelTransport, AtMostTheParallelCountRunsAndTheNextStartsWhenOneEnds)
{
    NginxServer nginx(m_www);
    std::vector<std::unique_ptr<MemorySink>> sinks;
    ActiveMultiHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    for (int i = 0; i < 10; ++i) {
        sinks.push_back(std::make_unique<MemorySink>(m_files[i].size()));
        sinks.back()->close(true);
        transport.receive(nginx.url("/f" + std::to_string(i)), m_files[i].size(),
                          sinks.back()->writer(), 0);
    }
    auto running = std::async(std::launch::async, [&] { return transport.transferAll(5); });

    // Builds a predicate over the event list: startedCount(6) holds once six EventStart entries
    // are logged.
    auto startedCount = [](int n) {
        return [n](const std::vector<EventLog::Event>& all) {
            int started = 0;
            for (const auto& e : all)
                started += e.type == Transfer::EventStart;
            return started >= n;
        };
    };
    ASSERT_TRUE(events.waitFor(startedCount(5)));
    // Every part waits in its writer: no sixth one can have started.
    EXPECT_EQ(events.started(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(events.eventsOf(nginx.url("/f" + std::to_string(i))).front().type,
                  Transfer::EventStart);

    // Releasing f2 ends one of the five running parts, which frees a slot; f5, the first still
    // queued, must take it.
    sinks[2]->close(false);
    ASSERT_TRUE(events.waitFor(startedCount(6)));
    EXPECT_EQ(events.eventsOf(nginx.url("/f5")).front().type, Transfer::EventStart);

    // Releasing every sink lets the remaining parts run through, so transferAll can return.
    for (auto& sink : sinks)
        sink->close(false);
    EXPECT_TRUE(running.get());
    EXPECT_LE(events.maxConcurrent(), 5);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(sinks[i]->data() == m_files[i]) << i;
}

TEST_F(ParallelTransport, OneAtATimeKeepsTheQueueOrder)
{
    NginxServer nginx(m_www);
    // A count of 0 is expected to behave like 1 here: one part at a time, started in queue order.
    for (unsigned parallel : {1u, 0u}) {
        SCOPED_TRACE(parallel);
        ActiveMultiHttp transport;
        EventLog events;
        transport.setEventHandler(events.function());
        for (int i = 0; i < 4; ++i) {
            // A transfer from 0 makes its file: the last round's goes first.
            ::unlink(local(i).c_str());
            transport.receiveToFile(nginx.url("/f" + std::to_string(i)), m_files[i].size(),
                                    wide(local(i)), 0);
        }
        // The start events taken in log order must list f0 to f3 exactly as they were queued.
        ASSERT_TRUE(transport.transferAll(parallel));
        EXPECT_EQ(events.maxConcurrent(), 1);
        std::vector<std::string> order;
        for (const auto& e : events.events()) {
            if (e.type == Transfer::EventStart)
                order.push_back(e.url);
        }
        EXPECT_EQ(order, (std::vector<std::string>{nginx.url("/f0"), nginx.url("/f1"),
                                                   nginx.url("/f2"), nginx.url("/f3")}));
    }
}

// Four held parts fill four of five slots. The next queued URL does not exist on the server, and
// f5 behind it must never start once that part has failed.
TEST_F(ParallelTransport, AFailedPartStopsNewPartsAndTheRunningOnesFinish)
{
    NginxServer nginx(m_www);
    std::vector<std::unique_ptr<MemorySink>> sinks;
    ActiveMultiHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    for (int i = 0; i < 4; ++i) {
        sinks.push_back(std::make_unique<MemorySink>(m_files[i].size()));
        sinks.back()->close(true);
        transport.receive(nginx.url("/f" + std::to_string(i)), m_files[i].size(),
                          sinks.back()->writer(), 0);
    }
    MemorySink lostSink(10);
    transport.receive(nginx.url("/missing"), 10, lostSink.writer(), 0);
    MemorySink neverSink(m_files[5].size());
    transport.receive(nginx.url("/f5"), m_files[5].size(), neverSink.writer(), 0);

    // Divides the delays by 20, so the missing file's retry window runs out quickly.
    Delays::setDivisor(20);
    LogCapture log;
    auto running = std::async(std::launch::async, [&] { return transport.transferAll(5); });
    // The missing file fails (after its retry window) while four parts wait.
    ASSERT_TRUE(log.waitFor("a part failed: no new parts start"));
    for (auto& sink : sinks)
        sink->close(false);
    // One failed part makes the run as a whole false, while the four held parts still finish with
    // complete data.
    EXPECT_FALSE(running.get());
    // On failure, prints every event as url, type and offset to show what moved.
    EXPECT_TRUE(events.eventsOf(nginx.url("/f5")).empty()) << [&] {
        std::string all;
        for (const auto& e : events.events())
            all += e.url + " " + std::to_string(e.type) + " " + std::to_string(e.offset) + "\n";
        return all;
    }();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(sinks[i]->data() == m_files[i]) << i;
    EXPECT_FALSE(transport.hasNetworkError());
}

// Six rate-limited parts at a parallel count of 3. After cancel, exactly the three running parts
// must end short of their size, and none of the queued three may start.
TEST_F(ParallelTransport, CancelStopsEveryPart)
{
    // Slow enough that no part can finish once it was canceled.
    NginxServer nginx(m_www, "    location /slow/ { alias " + m_www + "/; limit_rate 64k; }\n");
    std::vector<std::unique_ptr<MemorySink>> sinks;
    ActiveMultiHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    for (int i = 0; i < 6; ++i) {
        sinks.push_back(std::make_unique<MemorySink>(m_files[i].size()));
        sinks.back()->close(true);
        transport.receive(nginx.url("/slow/f" + std::to_string(i)), m_files[i].size(),
                          sinks.back()->writer(), 0);
    }
    auto running = std::async(std::launch::async, [&] { return transport.transferAll(3); });
    // Progress events may arrive before the third part starts: cancel only once all three run.
    ASSERT_TRUE(events.waitFor([](const std::vector<EventLog::Event>& all) {
        return std::count_if(all.begin(), all.end(), [](const EventLog::Event& e) {
                   return e.type == Transfer::EventStart;
               }) >= 3;
    }));
    transport.cancel();
    for (auto& sink : sinks)
        sink->close(false);
    EXPECT_FALSE(running.get());
    EXPECT_EQ(events.started(), 3);
    int ended = 0;
    for (const auto& e : events.events()) {
        if (e.type == Transfer::EventEnd) {
            ++ended;
            EXPECT_LT(e.offset, e.size);
        }
    }
    EXPECT_EQ(ended, 3);
}

// begin(3) starts the runner before anything is queued, so parts start as they are added and
// transferAll is needed only at the end.
TEST_F(ParallelTransport, FilesMoveWhileTheQueueStillGrows)
{
    NginxServer nginx(m_www);
    ActiveMultiHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    transport.begin(3);
    // Each file is queued only once the one before it has arrived: nothing
    // would move if the transport waited for the queue to be complete.
    for (int i = 0; i < 6; ++i) {
        const std::string url = nginx.url("/f" + std::to_string(i));
        ASSERT_TRUE(transport.receiveToFile(url, m_files[i].size(), wide(local(i)), 0));
        ASSERT_TRUE(events.waitFor([&](const std::vector<EventLog::Event>& all) {
            return std::any_of(all.begin(), all.end(), [&](const EventLog::Event& e) {
                // A part counts as arrived only when its end event has an offset equal to the
                // size, not just when it ends.
                return e.url == url && e.type == Transfer::EventEnd && e.offset == e.size;
            });
        })) << i;
    }
    for (int i = 6; i < 10; ++i)
        ASSERT_TRUE(transport.receiveToFile(nginx.url("/f" + std::to_string(i)), m_files[i].size(),
                                            wide(local(i)), 0));
    // Joins the runner that begin(3) started; the four files queued last complete here.
    ASSERT_TRUE(transport.transferAll(3));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(ParceloraTest::readFile(local(i)) == m_files[i]) << i;
    EXPECT_EQ(events.started(), 10);
    EXPECT_LE(events.maxConcurrent(), 3);
}

// After a part fails, the transport refuses new parts until transferAll has closed that round.
TEST_F(ParallelTransport, AFailedPartRefusesWhatIsQueuedLaterAndANewQueueMovesAgain)
{
    NginxServer nginx(m_www);
    ActiveMultiHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    Delays::setDivisor(20);
    LogCapture log;
    transport.begin(2);
    MemorySink lostSink(10);
    ASSERT_TRUE(transport.receive(nginx.url("/missing"), 10, lostSink.writer(), 0));
    ASSERT_TRUE(log.waitFor("a part failed: no new parts start"));
    EXPECT_FALSE(transport.accepting());
    EXPECT_FALSE(transport.receiveToFile(nginx.url("/f0"), m_files[0].size(), wide(local(0)), 0));
    // Returns false for the failed round and, as the next lines check, leaves the transport open
    // to new parts.
    EXPECT_FALSE(transport.transferAll(2));
    EXPECT_TRUE(events.eventsOf(nginx.url("/f0")).empty());

    EXPECT_TRUE(transport.accepting());
    ASSERT_TRUE(transport.receiveToFile(nginx.url("/f0"), m_files[0].size(), wide(local(0)), 0));
    EXPECT_TRUE(transport.transferAll(2));
    EXPECT_TRUE(ParceloraTest::readFile(local(0)) == m_files[0]);
}

// With one slot, f0 runs against a held sink and f1 waits in the queue. halt blocks until the
// running file ends, so it runs on another thread.
TEST_F(ParallelTransport, HaltLetsTheRunningFileEndAndStartsNoOther)
{
    NginxServer nginx(m_www);
    ActiveMultiHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    transport.begin(1);
    MemorySink held(m_files[0].size());
    held.close(true);
    transport.receive(nginx.url("/f0"), m_files[0].size(), held.writer(), 0);
    transport.receiveToFile(nginx.url("/f1"), m_files[1].size(), wide(local(1)), 0);
    // Waits for the first event, so f0 is known to be running before the halt.
    ASSERT_TRUE(events.waitFor([](const auto& all) { return !all.empty(); }));
    auto halting = std::async(std::launch::async, [&] { transport.halt(); });
    // The halt has stopped the queue once nothing more is taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls for up to 30 seconds until the halt has closed the queue; only after that is f0
    // released.
    while (transport.accepting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_FALSE(transport.accepting());
    held.close(false);
    halting.get();
    EXPECT_TRUE(held.data() == m_files[0]);
    EXPECT_TRUE(events.eventsOf(nginx.url("/f1")).empty());
}

// Starts the local HttpServer on a free loopback port. PassiveMultiHttp parts are reached by URLs
// under /t/par/, and an ActiveMultiHttp on the same process plays the peer.
TEST_F(ParallelTransport, PassiveAndActivePeersThroughTheLocalServer)
{
    const int port = TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/t/par/";

    // This side serves three files; the peer fetches them in parallel.
    PassiveMultiHttp server;
    EventLog served;
    server.setEventHandler(served.function());
    for (int i = 0; i < 3; ++i)
        server.sendFromFile(wide(m_www + "/f" + std::to_string(i)), 0,
                            base + "get" + std::to_string(i));
    // The passive side has no count of its own to wait on, so it blocks here until each peer
    // request is served.
    auto serving = std::async(std::launch::async, [&] { return server.transferAll(0); });

    ActiveMultiHttp peer;
    for (int i = 0; i < 3; ++i)
        peer.receiveToFile(base + "get" + std::to_string(i), m_files[i].size(), wide(local(i)), 0);
    EXPECT_TRUE(peer.transferAll(3));
    EXPECT_TRUE(serving.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ParceloraTest::readFile(local(i)) == m_files[i]) << i;
        const auto ends = served.eventsOf(base + "get" + std::to_string(i));
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back().type, Transfer::EventEnd);
        // The served side's last event for each URL must be an end at the full file size.
        EXPECT_EQ(ends.back().offset, m_files[i].size());
    }

    // This side receives three files that the peer sends in parallel; one of
    // them is resumed.
    ParceloraTest::writeFile(m_dir + "/in2", m_files[2].substr(0, 50000));
    PassiveMultiHttp receiver;
    for (int i = 0; i < 3; ++i)
        receiver.receiveToFile(base + "put" + std::to_string(i), m_files[i].size(),
                               wide(m_dir + "/in" + std::to_string(i)), i == 2 ? 50000 : 0);
    auto receiving = std::async(std::launch::async, [&] { return receiver.transferAll(5); });
    ActiveMultiHttp sender;
    for (int i = 0; i < 3; ++i)
        sender.sendFromFile(wide(m_www + "/f" + std::to_string(i)), i == 2 ? 50000 : 0,
                            base + "put" + std::to_string(i));
    EXPECT_TRUE(sender.transferAll(3));
    EXPECT_TRUE(receiving.get());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/in" + std::to_string(i)) == m_files[i]) << i;

    HttpServer::stop();
    // Clears the port list so later tests start from no configured port.
    HttpServer::setPorts({});
}

// A passive send whose transport gives up and is destroyed while the peer's connection is still
// open. Later reads on that connection must not call back into the destroyed transport or add
// events.
TEST_F(ParallelTransport, APassiveTransportGoneEarlyIsNotCalledByItsPeer)
{
    const int port = TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/t/late/get";
    // Far more than the socket buffers between the two hold.
    const std::uint64_t size = 256ull * 1024 * 1024;
    // The server's idle limit stays well above the transport's stall time.
    Delays::setDivisor(50);

    // The peer connects but reads nothing: the server blocks in sending,
    // no byte moves, and the transport gives up and is destroyed.
    EventLog events;
    std::atomic<int> readsAfterGone{0};
    std::atomic<bool> gone{false};
    int peer = -1;
    {
        PassiveMultiHttp transport;
        transport.setEventHandler(events.function());
        transport.send(
            [&](char* buffer, std::uint64_t offset, std::uint32_t length) {
                if (gone)
                    ++readsAfterGone;
                // Serves at most what is left: at offset size-100 with a length of 65536, it
                // writes 100 bytes of 'x'.
                const std::size_t n = std::min<std::uint64_t>(length, size - offset);
                std::memset(buffer, 'x', n);
                return static_cast<int>(n);
            },
            0, size, url);
        auto waiting = std::async(std::launch::async, [&] { return transport.transferAll(1); });
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A 4096-byte receive buffer plus no reading fills the path quickly, so the server blocks
        // in sending and the transport sees no progress.
        const int small = 4096;
        ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        const std::string request = "GET /t/late/get HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(::send(peer, request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
        // The first event shows the request reached the transport before the test waits for it to
        // give up.
        ASSERT_TRUE(events.waitFor([](const auto& all) { return !all.empty(); }));
        // With no bytes moving, the transport stalls and transferAll returns false.
        EXPECT_FALSE(waiting.get());
        // Set before the block ends, so any read during the transport's destruction is counted as
        // well.
        gone = true;
    }
    const std::size_t eventsWhenGone = events.events().size();
    // Now the peer reads on: the server finds the transport gone.
    char buffer[65536];
    std::uint64_t received = 0;
    for (ssize_t n; (n = ::recv(peer, buffer, sizeof(buffer), 0)) > 0;)
        received += static_cast<std::uint64_t>(n);
    // The server must stop before the full 256 MiB, since its source is gone.
    EXPECT_LT(received, size);
    ::close(peer);
    HttpServer::stop();
    HttpServer::setPorts({});
    EXPECT_EQ(readsAfterGone, 0);
    // No event may arrive after the transport was destroyed.
    EXPECT_EQ(events.events().size(), eventsWhenGone);
}

} // namespace
