#include "transport_TestPeers.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/PassiveHttp.h"
#include "velkaro/transport/PassiveMultiHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

using namespace Velkaro;
using namespace TransportTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;

namespace {

// A reader over bytes in memory that counts its calls.
Reader memoryReader(const std::string& bytes)
{
    return [&bytes](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, n);
        return static_cast<int>(n);
    };
}

ChildProcess::Result curl(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"-s", "-S", "--noproxy", "*"};
    all.insert(all.end(), args.begin(), args.end());
    return ChildProcess::run("curl", all);
}

class LocalServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Delays::setDivisor(50);
        m_port = TestEnvironment::freeLoopbackPort();
        HttpServer::setPorts({m_port});
        HttpServer::start();
        ASSERT_EQ(HttpServer::port(), m_port);
        m_dir = TestEnvironment::makeTempDir("server");
    }
    void TearDown() override
    {
        HttpServer::stop();
        HttpServer::setPorts({});
        Delays::setDivisor(1);
    }

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    int m_port = 0;
    std::string m_dir;
    LogCapture m_log;
};

TEST_F(LocalServer, GetServesTheWholeFileOrTheAskedRange)
{
    const std::string bytes = patternBytes(1000, 1);
    EventLog events;
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/1/a.bin"),
                             events.function(), nullptr);

    auto whole = curl({"-o", m_dir + "/whole", "-w", "%{http_code}", url("/t/1/a.bin")});
    EXPECT_EQ(whole.out, "200");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/whole") == bytes);

    auto part = curl({"-D", m_dir + "/headers", "-o", m_dir + "/part", "-w", "%{http_code}", "-H",
                      "Range: bytes=100-", url("/t/1/a.bin")});
    EXPECT_EQ(part.out, "206");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/part") == bytes.substr(100));
    EXPECT_NE(
        ParceloraTest::readFile(m_dir + "/headers").find("Content-Range: bytes 100-1000/1000"),
        std::string::npos);

    // The end of the range is not honoured: the rest of the file comes.
    auto bounded = curl({"-o", m_dir + "/bounded", "-w", "%{http_code}", "-H", "Range: bytes=10-19",
                         url("/t/1/a.bin")});
    EXPECT_EQ(bounded.out, "206");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/bounded") == bytes.substr(10));

    auto beyond = curl(
        {"-o", "/dev/null", "-w", "%{http_code}", "-H", "Range: bytes=1001-", url("/t/1/a.bin")});
    EXPECT_EQ(beyond.out, "416");

    EXPECT_TRUE(HttpServer::waitAll({url("/t/1/a.bin")}));
    // Each connection reports its own start; the last one ended at the size.
    const auto all = events.events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().type, Transfer::EventStart);
    EXPECT_EQ(all.front().offset, 0u);
    EXPECT_EQ(all.back().type, Transfer::EventEnd);
}

TEST_F(LocalServer, PutWritesAtTheOffsetOfItsOwnContentRange)
{
    const std::string bytes = patternBytes(1000, 2);
    ParceloraTest::writeFile(m_dir + "/first", bytes.substr(0, 500));
    ParceloraTest::writeFile(m_dir + "/second", bytes.substr(500));
    MemorySink sink(bytes.size());
    // Registered at offset 0: the offset of the data is the request's.
    HttpServer::registerReceive(url("/t/put/b.bin"), bytes.size(), sink.writer(), 0, {}, nullptr);

    auto second =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 500-999/1000",
              "-T", m_dir + "/second", url("/t/put/b.bin")});
    EXPECT_EQ(second.out, "200");
    EXPECT_EQ(sink.written(), 500u);
    EXPECT_TRUE(sink.data().substr(500) == bytes.substr(500));
    EXPECT_TRUE(m_log.count("requestPut start: 500") == 1);

    auto first = curl(
        {"-o", "/dev/null", "-w", "%{http_code}", "-T", m_dir + "/first", url("/t/put/b.bin")});
    EXPECT_EQ(first.out, "200");
    EXPECT_TRUE(sink.data() == bytes);
    HttpServer::waitAll({url("/t/put/b.bin")});
}

TEST_F(LocalServer, PutAtTheEndReachesTheSize)
{
    const std::string bytes = patternBytes(1000, 3);
    ParceloraTest::writeFile(m_dir + "/tail", bytes.substr(500));
    MemorySink sink(bytes.size());
    HttpServer::registerReceive(url("/t/put/c.bin"), bytes.size(), sink.writer(), 500, {}, nullptr);
    // The form the active sender writes: the total as the range's end.
    auto put =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 500-1000/1000",
              "-T", m_dir + "/tail", url("/t/put/c.bin")});
    EXPECT_EQ(put.out, "200");
    EXPECT_TRUE(HttpServer::waitAll({url("/t/put/c.bin")}));
    EXPECT_TRUE(sink.data().substr(500) == bytes.substr(500));
}

TEST_F(LocalServer, PutBeyondTheRegisteredSizeIsRefused)
{
    const std::string bytes = patternBytes(600, 4);
    ParceloraTest::writeFile(m_dir + "/body", bytes);
    MemorySink sink(1000);
    HttpServer::registerReceive(url("/t/put/d.bin"), 1000, sink.writer(), 0, {}, nullptr);

    auto tooLong =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 500-1099/1000",
              "-T", m_dir + "/body", url("/t/put/d.bin")});
    EXPECT_EQ(tooLong.out, "413");
    auto beyond =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 2000-2599/1000",
              "-T", m_dir + "/body", url("/t/put/d.bin")});
    EXPECT_EQ(beyond.out, "416");
    // Without a length the body is checked as it arrives; the connection is
    // dropped at the first byte that would not fit.
    auto chunked =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Transfer-Encoding: chunked", "-H",
              "Content-Range: bytes 900-1499/1000", "-T", m_dir + "/body", url("/t/put/d.bin")});
    EXPECT_NE(chunked.exitCode, 0);
    EXPECT_NE(chunked.out, "200");
    EXPECT_EQ(m_log.count("PUT body beyond 1000 bytes refused"), 1u);
    // Nothing beyond the size ever reached the writer.
    EXPECT_LE(sink.written(), 100u);
    EXPECT_FALSE(HttpServer::waitAll({url("/t/put/d.bin")}));
}

TEST_F(LocalServer, UnknownPathsAndWrongMethodsGet404)
{
    const std::string bytes = patternBytes(100, 5);
    MemorySink sink(100);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/get-only"), {}, nullptr);
    HttpServer::registerReceive(url("/t/put-only"), 100, sink.writer(), 0, {}, nullptr);
    ParceloraTest::writeFile(m_dir + "/body", bytes);

    const std::vector<std::vector<std::string>> requests = {
        {url("/t/unknown")},
        {"-X", "POST", "-d", "x=1", url("/t/get-only")},
        {"-T", m_dir + "/body", url("/t/get-only")},
        {url("/t/put-only")},
        {url("/t/get-only/")},
        {url("/t/get-only?x=1")},
    };
    for (const auto& request : requests) {
        std::vector<std::string> args{"-o", m_dir + "/answer", "-w", "%{http_code}"};
        args.insert(args.end(), request.begin(), request.end());
        auto result = curl(args);
        SCOPED_TRACE(request.back());
        EXPECT_EQ(result.out, "404");
        EXPECT_EQ(ParceloraTest::readFile(m_dir + "/answer"), "");
    }
    EXPECT_EQ(sink.written(), 0u);
}

TEST_F(LocalServer, TheQueryIsPartOfTheRegistration)
{
    const std::string bytes = patternBytes(300, 6);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/q?id=7&n=2"), {},
                             nullptr);
    EXPECT_EQ(HttpServer::pathOf(url("/t/q?id=7&n=2")), "/t/q?id=7&n=2");
    EXPECT_EQ(HttpServer::pathOf("http://[::1]:8080/p"), "/p");
    EXPECT_EQ(HttpServer::pathOf("https://host.example/a/b#frag"), "/a/b#frag");
    EXPECT_EQ(HttpServer::pathOf("http://bad url"), "");

    auto fetched = curl({"-o", m_dir + "/q", "-w", "%{http_code}", url("/t/q?id=7&n=2")});
    EXPECT_EQ(fetched.out, "200");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/q") == bytes);
    EXPECT_TRUE(HttpServer::waitAll({url("/t/q?id=7&n=2")}));
}

TEST_F(LocalServer, WaitAllAnswersAtOnceForUnknownOrFinishedRegistrations)
{
    EXPECT_FALSE(HttpServer::waitAll({url("/t/never")}));

    const std::string bytes = patternBytes(2000, 7);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/done/1"), {}, nullptr);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/done/2"), {}, nullptr);
    for (const char* path : {"/t/done/1", "/t/done/2"})
        EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url(path)}).out, "200");

    EXPECT_TRUE(HttpServer::waitAll({url("/t/done/1"), url("/t/done/2")}));
    // Removed: a later request finds nothing.
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/t/done/1")}).out, "404");
}

TEST_F(LocalServer, WaitAllGivesUpOnAPeerThatNeverComes)
{
    MemorySink sink(10);
    HttpServer::registerReceive(url("/t/lonely"), 10, sink.writer(), 0, {}, nullptr);
    EXPECT_FALSE(HttpServer::waitAll({url("/t/lonely")}));
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/t/lonely")}).out, "404");
}

TEST_F(LocalServer, ACancelEndsTheWaitForAPeerThatNeverComes)
{
    // The production stall time (about 16 s): only the cancel can end these
    // waits within the 10 s given below. The cancel may come before or while
    // the transport waits; either way it must return canceled.
    Delays::setDivisor(1);
    const std::string bytes = patternBytes(1000, 9);
    MemorySink sink(bytes.size());

    PassiveHttp single;
    auto receiving = std::async(std::launch::async, [&] {
        return single.receive(url("/t/cancel/put.bin"), bytes.size(), sink.writer(), 0);
    });
    single.cancel();
    ASSERT_EQ(receiving.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(receiving.get());
    EXPECT_TRUE(single.isCanceled());

    PassiveMultiHttp multi;
    multi.send(memoryReader(bytes), 0, bytes.size(), url("/t/cancel/get.bin"));
    multi.receive(url("/t/cancel/put2.bin"), bytes.size(), sink.writer(), 0);
    auto waiting = std::async(std::launch::async, [&] { return multi.transferAll(2); });
    multi.cancel();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(multi.isCanceled());

    // The registrations are gone with the wait.
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/t/cancel/get.bin")}).out, "404");
    for (const char* path : {"/t/cancel/put.bin", "/t/cancel/put2.bin"})
        EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT", "--data-binary", "x",
                        url(path)})
                      .out,
                  "404")
            << path;
    EXPECT_EQ(sink.written(), 0u);
}

TEST_F(LocalServer, PassiveTransportsServeAndReceiveFiles)
{
    // The peer may have to come twice; the transports wait as long as they
    // would in production.
    Delays::setDivisor(1);
    const std::string bytes = patternBytes(300000, 8);
    const std::string source = m_dir + "/source.bin";
    ParceloraTest::writeFile(source, bytes);

    PassiveHttp sender;
    EventLog sent;
    sender.setEventHandler(sent.function());
    auto serving = std::async(std::launch::async, [&] {
        return sender.sendFromFile(std::wstring(source.begin(), source.end()), 0,
                                   url("/t/passive/get.bin"));
    });
    // The transport registers as its thread starts; should curl come first
    // it is answered 404 and tries again.
    auto fetched = curl({"--retry", "20", "--retry-all-errors", "--retry-delay", "1", "-f", "-o",
                         m_dir + "/fetched.bin", url("/t/passive/get.bin")});
    EXPECT_TRUE(serving.get());
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/fetched.bin") == bytes);
    const auto events = sent.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().type, Transfer::EventEnd);
    EXPECT_EQ(events.back().offset, bytes.size());

    PassiveHttp receiver;
    const std::string target = m_dir + "/received.bin";
    auto receiving = std::async(std::launch::async, [&] {
        return receiver.receiveToFile(url("/t/passive/put.bin"), bytes.size(),
                                      std::wstring(target.begin(), target.end()), 0);
    });
    auto put = curl({"--retry", "20", "--retry-all-errors", "--retry-delay", "1", "-f", "-o",
                     "/dev/null", "-T", source, url("/t/passive/put.bin")});
    EXPECT_TRUE(receiving.get());
    EXPECT_TRUE(ParceloraTest::readFile(target) == bytes);
}

TEST_F(LocalServer, StartsAndStopsAreCounted)
{
    HttpServer::start();
    EXPECT_EQ(m_log.count("daemon is running"), 1u);
    HttpServer::stop();
    EXPECT_EQ(m_log.count("daemon is still running"), 1u);
    EXPECT_TRUE(waitForPort(m_port, 1s));

    HttpServer::stop();
    EXPECT_EQ(m_log.count("Stop daemon"), 1u);
    auto refused = curl({"-o", "/dev/null", url("/t/x")});
    EXPECT_EQ(refused.exitCode, 7);

    // The fixture's own stop finds nothing to stop.
    HttpServer::start();
    EXPECT_TRUE(waitForPort(m_port, 1s));
}

TEST(LocalServerPorts, TheFirstFreePortOfTheListIsTaken)
{
    int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(addr);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const int busy = ntohs(addr.sin_port);
    const int free = TestEnvironment::freeLoopbackPort();

    HttpServer::setPorts({busy, free});
    HttpServer::start();
    EXPECT_EQ(HttpServer::port(), free);
    HttpServer::stop();
    ::close(taken);
    HttpServer::setPorts({});

    ::setenv("PARCELORA_HTTP_PORTS", "8123,9", 1);
    EXPECT_EQ(HttpServer::ports(), (std::vector<int>{8123, 9}));
    ::setenv("PARCELORA_HTTP_PORTS", "junk", 1);
    EXPECT_EQ(HttpServer::ports(), (std::vector<int>{8080, 8000, 8888, 8668, 3882}));
    ::unsetenv("PARCELORA_HTTP_PORTS");
}

} // namespace
