/*
 * Drives the shared HTTP server that LocalServerFixture runs on m_port. Files are registered for
 * sending (answered to GET) or receiving (fed by PUT) under a URL, and a peer, curl or RawClient,
 * makes the requests. HttpServer::waitAll then blocks until the named registrations end, reports
 * whether all finished, and removes them. PassiveHttp and PassiveMultiHttp are checked on top of
 * the same registrations, including cancel and stall, with events gathered by EventLog and log
 * lines counted through m_log. The last tests run outside the fixture to check a stop during exit
 * and the choice of port.
 */
#include "transport_LocalServerFixture.h"
#include "transport_RawClient.h"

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

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

using namespace Velkaro;
using namespace TransportTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;

namespace {

using LocalServer = LocalServerFixture;

// A file the peer holds whole is still registered: the peer closes it with
// an empty request from its end, which is answered and counted; a peer that
// never comes for it misses nothing either.
TEST_F(LocalServer, AFileThePeerHoldsWholeIsClosedByAnEmptyRequestFromItsEnd)
{
    const std::string bytes = patternBytes(1000, 9);
    MemorySink sink(bytes.size());
    // get picks a send registration answered by GET, otherwise a receive registration fed by PUT;
    // request says whether the peer sends its empty request at all.
    struct Case
    {
        const char* what;
        bool get;
        bool request;
    };
    for (const Case& c :
         {Case{"GET", true, true}, Case{"PUT", false, true}, Case{"no request", true, false}}) {
        SCOPED_TRACE(c.what);
        // The no-request case reuses the GET path, which works because the GET case's waitAll has
        // already removed that registration.
        const std::string target = std::string("/t/whole/") + (c.get ? "get" : "put");
        EventLog events;
        // Registered with the offset equal to the size (1000 of 1000), so no byte is left to move
        // in either direction.
        if (c.get)
            HttpServer::registerSend(memoryReader(bytes), bytes.size(), bytes.size(), url(target),
                                     events.function(), nullptr);
        else
            HttpServer::registerReceive(url(target), bytes.size(), sink.writer(), bytes.size(),
                                        events.function(), nullptr);
        // waitAll blocks until the registration ends, so it runs on its own thread while this one
        // plays the peer.
        auto waiting =
            std::async(std::launch::async, [&] { return HttpServer::waitAll({url(target)}); });
        if (c.request) {
            // The empty request starts at the size itself: GET asks bytes=1000-, PUT sends the
            // empty range 1000-1000 of 1000.
            const auto answer = RawClient::exchange(
                m_port,
                c.get ? RawClient::request("GET", target, {"Range: bytes=1000-"})
                      : RawClient::request("PUT", target, {"Content-Range: bytes 1000-1000/1000"}));
            // An empty GET range is still a partial answer, 206, not 416; only a start past the
            // size is refused, as the 1001- request in the next test shows.
            EXPECT_EQ(answer.status, c.get ? 206 : 200);
            EXPECT_EQ(answer.body, c.get ? "" : " ");
            if (c.get) {
                EXPECT_EQ(answer.header("content-range"), "bytes 1000-1000/1000");
            }
        }
        // True in all three cases, including the one where no peer ever comes, since nothing was
        // left to transfer.
        EXPECT_TRUE(waiting.get());
        const auto all = events.events();
        ASSERT_FALSE(all.empty());
        // The end event carries the size, 1000, as its offset.
        EXPECT_EQ(all.back().type, Transfer::EventEnd);
        EXPECT_EQ(all.back().offset, bytes.size());
    }
    // One sink is shared by all three cases and must see no byte.
    EXPECT_EQ(sink.written(), 0u);
}

TEST_F(LocalServer, GetServesTheWholeFileOrTheAskedRange)
{
    const std::string bytes = patternBytes(1000, 1);
    EventLog events;
    // Offset 0 means the peer holds nothing, so a plain GET gets the whole file with 200.
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/1/a.bin"),
                             events.function(), nullptr);

    auto whole = curl({"-o", m_dir + "/whole", "-w", "%{http_code}", url("/t/1/a.bin")});
    EXPECT_EQ(whole.out, "200");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/whole") == bytes);

    // -D keeps the response headers so that the Content-Range can be checked below.
    auto part = curl({"-D", m_dir + "/headers", "-o", m_dir + "/part", "-w", "%{http_code}", "-H",
                      "Range: bytes=100-", url("/t/1/a.bin")});
    EXPECT_EQ(part.out, "206");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/part") == bytes.substr(100));
    // The answer's Content-Range names its last byte inclusively: from 100 with size 1000 it reads
    // 100-999/1000.
    EXPECT_NE(ParceloraTest::readFile(m_dir + "/headers").find("Content-Range: bytes 100-999/1000"),
              std::string::npos);

    // The range ends where it asks.
    auto bounded = curl({"-o", m_dir + "/bounded", "-w", "%{http_code}", "-H", "Range: bytes=10-19",
                         url("/t/1/a.bin")});
    EXPECT_EQ(bounded.out, "206");
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/bounded") == bytes.substr(10, 10));

    // 1001 lies past the size of 1000, so the answer is 416, while a start of exactly 1000 is
    // still answered 206.
    auto beyond = curl(
        {"-o", "/dev/null", "-w", "%{http_code}", "-H", "Range: bytes=1001-", url("/t/1/a.bin")});
    EXPECT_EQ(beyond.out, "416");

    // Four requests used the one registration, the refused one among them, and it still counts as
    // finished.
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
    // Two halves of 500 bytes, sent by separate PUTs, the second half first.
    ParceloraTest::writeFile(m_dir + "/first", bytes.substr(0, 500));
    ParceloraTest::writeFile(m_dir + "/second", bytes.substr(500));
    MemorySink sink(bytes.size());
    // Registered at offset 0: the offset of the data is the request's.
    HttpServer::registerReceive(url("/t/put/b.bin"), bytes.size(), sink.writer(), 0, {}, nullptr);

    // The inclusive range 500-999 covers the 500 bytes of the second half; afterwards the sink
    // holds exactly them at 500 and the log shows one start at 500.
    auto second =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 500-999/1000",
              "-T", m_dir + "/second", url("/t/put/b.bin")});
    EXPECT_EQ(second.out, "200");
    EXPECT_EQ(sink.written(), 500u);
    EXPECT_TRUE(sink.data().substr(500) == bytes.substr(500));
    EXPECT_TRUE(m_log.count("requestPut start: 500") == 1);

    // Without a Content-Range this body is written from offset 0, filling the first half and
    // completing all 1000 bytes.
    auto first = curl(
        {"-o", "/dev/null", "-w", "%{http_code}", "-T", m_dir + "/first", url("/t/put/b.bin")});
    EXPECT_EQ(first.out, "200");
    EXPECT_TRUE(sink.data() == bytes);
    // Its result is not checked here; the call only ends the registration.
    HttpServer::waitAll({url("/t/put/b.bin")});
}

TEST_F(LocalServer, PutAtTheEndReachesTheSize)
{
    const std::string bytes = patternBytes(1000, 3);
    ParceloraTest::writeFile(m_dir + "/tail", bytes.substr(500));
    MemorySink sink(bytes.size());
    // Offset 500 counts the first half as already present, so the tail alone completes the
    // registration.
    HttpServer::registerReceive(url("/t/put/c.bin"), bytes.size(), sink.writer(), 500, {}, nullptr);
    // The form the active sender writes: the total as the range's end.
    auto put =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 500-1000/1000",
              "-T", m_dir + "/tail", url("/t/put/c.bin")});
    // An end equal to the total, 1000, is accepted here, unlike the inclusive 999 that GET answers
    // use.
    EXPECT_EQ(put.out, "200");
    EXPECT_TRUE(HttpServer::waitAll({url("/t/put/c.bin")}));
    EXPECT_TRUE(sink.data().substr(500) == bytes.substr(500));
}

TEST_F(LocalServer, PutBeyondTheRegisteredSizeIsRefused)
{
    // A 600-byte body against a 1000-byte registration.
    const std::string bytes = patternBytes(600, 4);
    ParceloraTest::writeFile(m_dir + "/body", bytes);
    MemorySink sink(1000);
    HttpServer::registerReceive(url("/t/put/d.bin"), 1000, sink.writer(), 0, {}, nullptr);

    // The declared range 500-1099 ends past the size (500 + 600 = 1100 bytes), refused with 413.
    auto tooLong =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 500-1099/1000",
              "-T", m_dir + "/body", url("/t/put/d.bin")});
    EXPECT_EQ(tooLong.out, "413");
    // A start of 2000 lies past the size altogether, refused with 416.
    auto beyond =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Content-Range: bytes 2000-2599/1000",
              "-T", m_dir + "/body", url("/t/put/d.bin")});
    EXPECT_EQ(beyond.out, "416");
    // Without a length the body is checked as it arrives; the connection is
    // dropped at the first byte that would not fit.
    auto chunked =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Transfer-Encoding: chunked", "-H",
              "Content-Range: bytes 900-1499/1000", "-T", m_dir + "/body", url("/t/put/d.bin")});
    // Only 100 bytes fit between 900 and 1000, so curl sees the connection dropped instead of a
    // success.
    EXPECT_NE(chunked.exitCode, 0);
    EXPECT_NE(chunked.out, "200");
    EXPECT_EQ(m_log.count("PUT body beyond 1000 bytes refused"), 1u);
    // Nothing beyond the size ever reached the writer.
    EXPECT_LE(sink.written(), 100u);
    // The registration never reached its size, so waitAll reports failure.
    EXPECT_FALSE(HttpServer::waitAll({url("/t/put/d.bin")}));
}

TEST_F(LocalServer, UnknownPathsAndWrongMethodsGet404)
{
    const std::string bytes = patternBytes(100, 5);
    MemorySink sink(100);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/get-only"), {}, nullptr);
    HttpServer::registerReceive(url("/t/put-only"), 100, sink.writer(), 0, {}, nullptr);
    ParceloraTest::writeFile(m_dir + "/body", bytes);

    // Each request misses the registrations in one way: an unregistered path, POST or PUT to a
    // send-only path, GET to a receive-only path, a trailing slash, or a query that is not part of
    // the registration.
    const std::vector<std::vector<std::string>> requests = {
        {url("/t/unknown")},
        {"-X", "POST", "-d", "x=1", url("/t/get-only")},
        {"-T", m_dir + "/body", url("/t/get-only")},
        {url("/t/put-only")},
        {url("/t/get-only/")},
        {url("/t/get-only?x=1")},
    };
    for (const auto& request : requests) {
        // -o catches any body so that it can be checked empty; each request overwrites the file.
        std::vector<std::string> args{"-o", m_dir + "/answer", "-w", "%{http_code}"};
        args.insert(args.end(), request.begin(), request.end());
        auto result = curl(args);
        // The URL is the last argument of every request, so it names the case.
        SCOPED_TRACE(request.back());
        EXPECT_EQ(result.out, "404");
        EXPECT_EQ(ParceloraTest::readFile(m_dir + "/answer"), "");
    }
    // No refused PUT reached the receive registration's writer.
    EXPECT_EQ(sink.written(), 0u);
}

TEST_F(LocalServer, TheQueryIsPartOfTheRegistration)
{
    const std::string bytes = patternBytes(300, 6);
    // The registered URL carries a query, and a request must match path and query together.
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/q?id=7&n=2"), {},
                             nullptr);
    // pathOf drops scheme and host, a bracketed IPv6 host with its port included, and keeps query
    // and fragment; an unparsable URL gives an empty path.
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
    // A path never registered is answered false at once, without waiting.
    EXPECT_FALSE(HttpServer::waitAll({url("/t/never")}));

    const std::string bytes = patternBytes(2000, 7);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/done/1"), {}, nullptr);
    HttpServer::registerSend(memoryReader(bytes), 0, bytes.size(), url("/t/done/2"), {}, nullptr);
    // Both downloads finish before waitAll is called.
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
    // No peer ever comes, so the wait ends in failure instead of blocking for good.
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
    // receive blocks until the peer finishes or its wait ends, so it runs on another thread while
    // this one cancels.
    auto receiving = std::async(std::launch::async, [&] {
        return single.receive(url("/t/cancel/put.bin"), bytes.size(), sink.writer(), 0);
    });
    // wait_for below bounds the test at 10 s should the cancel be missed.
    single.cancel();
    ASSERT_EQ(receiving.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(receiving.get());
    EXPECT_TRUE(single.isCanceled());

    PassiveMultiHttp multi;
    // Both registrations are made before transferAll waits on them.
    multi.send(memoryReader(bytes), 0, bytes.size(), url("/t/cancel/get.bin"));
    multi.receive(url("/t/cancel/put2.bin"), bytes.size(), sink.writer(), 0);
    auto waiting = std::async(std::launch::async, [&] { return multi.transferAll(2); });
    multi.cancel();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(multi.isCanceled());

    // The registrations are gone with the wait.
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", url("/t/cancel/get.bin")}).out, "404");
    // A PUT with a one-byte body; these are receive paths, so the 404 shows that the cancel
    // removed them.
    for (const char* path : {"/t/cancel/put.bin", "/t/cancel/put2.bin"})
        EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT", "--data-binary", "x",
                        url(path)})
                      .out,
                  "404")
            << path;
    // Neither canceled receive wrote to the shared sink.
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
    // sendFromFile blocks until the peer has fetched the file or the wait ends.
    auto serving = std::async(std::launch::async, [&] {
        return sender.sendFromFile(std::wstring(source.begin(), source.end()), 0,
                                   url("/t/passive/get.bin"));
    });
    // The transport registers as its thread starts; should curl come first
    // it is answered 404 and tries again.
    auto fetched = curl({"--retry", "20", "--retry-all-errors", "--retry-delay", "1", "-f", "-o",
                         m_dir + "/fetched.bin", url("/t/passive/get.bin")});
    // The curl above relies on -f turning a 404 into a failure, which --retry-all-errors retries
    // once a second, up to 20 times.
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
    // The same retries cover the receive side; -T sends the source file as a PUT.
    auto put = curl({"--retry", "20", "--retry-all-errors", "--retry-delay", "1", "-f", "-o",
                     "/dev/null", "-T", source, url("/t/passive/put.bin")});
    EXPECT_TRUE(receiving.get());
    EXPECT_TRUE(ParceloraTest::readFile(target) == bytes);
}

TEST_F(LocalServer, FilesServedFromTheirDescriptorReportProgressAsThePeerReads)
{
    // The server looks at its connections in short steps (it started under
    // the fixture's divisor); the transport waits as in production.
    Delays::setDivisor(1);
    // Far more than the socket buffers between the two sides hold.
    const std::uint64_t size = 32ull << 20;
    const std::string source = m_dir + "/big.bin";
    std::string bytes;
    const std::string block = patternBytes(1 << 20, 31);
    // Appends the one 1 MiB block 32 times, so bytes ends at exactly size, 33554432.
    for (std::uint64_t i = 0; i < size; i += block.size())
        bytes += block;
    ParceloraTest::writeFile(source, bytes);
    PassiveHttp sender;
    EventLog events;
    sender.setEventHandler(events.function());
    auto serving = std::async(std::launch::async, [&] {
        return sender.sendFromFile(std::wstring(source.begin(), source.end()), 0,
                                   url("/t/big.bin"));
    });
    // --limit-rate 64M spreads the read over about half a second, leaving room for the two or more
    // progress events required below.
    auto fetched = curl({"--retry", "20", "--retry-all-errors", "--retry-delay", "1", "-f",
                         "--limit-rate", "64M", "-o", m_dir + "/fetched.bin", url("/t/big.bin")});
    EXPECT_TRUE(serving.get());
    EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/fetched.bin") == bytes);

    // Progress moves on while the peer reads and never claims the end.
    std::vector<std::uint64_t> progress;
    // Only progress events are kept; the end event is checked apart.
    for (const auto& event : events.events()) {
        if (event.type == Transfer::EventProgress)
            progress.push_back(event.offset);
    }
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), progress.back());
    // The last progress stays below 33554432; only the end event reports the full size.
    EXPECT_LT(progress.back(), size);
    EXPECT_EQ(events.events().back().type, Transfer::EventEnd);
    EXPECT_EQ(events.events().back().offset, size);
}

TEST_F(LocalServer, APeerThatStopsReadingAFileIsGivenUp)
{
    const std::uint64_t size = 64ull << 20;
    const std::string source = m_dir + "/big.bin";
    ParceloraTest::writeFile(source, std::string(size, 'y'));
    PassiveHttp sender;
    auto serving = std::async(std::launch::async, [&] {
        return sender.sendFromFile(std::wstring(source.begin(), source.end()), 0,
                                   url("/t/stuck.bin"));
    });
    // The peer asks and reads nothing: the answer fills the socket buffers
    // and no byte moves after that.
    RawClient peer(m_port);
    // A 4096-byte receive buffer, set before anything is sent, limits how much of the answer this
    // socket takes in.
    const int small = 4096;
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    const std::string request = RawClient::request("GET", "/t/stuck.bin");
    // Probes with a one-byte range until a 206 shows the registration is live, or until
    // sendFromFile has already returned, so the real request is not answered 404.
    while (serving.wait_for(0s) != std::future_status::ready) {
        RawClient probe(m_port);
        if (probe.send(RawClient::request("GET", "/t/stuck.bin", {"Range: bytes=0-0"})) &&
            probe.read(1s).status == 206)
            break;
    }
    // The full request is sent and nothing is read, so the server's writes stop once the buffers
    // fill.
    ASSERT_TRUE(peer.send(request));
    // sendFromFile reports failure once no byte has moved for its stall time.
    EXPECT_FALSE(serving.get());
}

TEST_F(LocalServer, ManyFilesOfOneTransportTravelOverOneConnection)
{
    Delays::setDivisor(1);
    // 300 files of 1000 + 37 * i bytes each, e.g. 12063 bytes for file 299.
    const int count = 300;
    std::vector<std::string> sent;
    for (int i = 0; i < count; ++i) {
        sent.push_back(patternBytes(1000 + 37 * i, 40 + i));
        ParceloraTest::writeFile(m_dir + "/out/" + std::to_string(i), sent.back());
    }
    auto wide = [](const std::string& path) { return std::wstring(path.begin(), path.end()); };
    PassiveMultiHttp sender;
    EventLog served;
    sender.setEventHandler(served.function());
    PassiveMultiHttp receiver;
    for (int i = 0; i < count; ++i) {
        const std::string name = "/" + std::to_string(i);
        // Here sendFromFile and receiveToFile return before transferAll starts; transferAll does
        // the waiting.
        ASSERT_TRUE(sender.sendFromFile(wide(m_dir + "/out" + name), 0, url("/t/get" + name)));
        ASSERT_TRUE(receiver.receiveToFile(url("/t/put" + name), sent[i].size(),
                                           wide(m_dir + "/in" + name), 0));
    }
    // The receive targets live under /in, created before the transfers start.
    std::filesystem::create_directories(m_dir + "/in");
    // Both transferAll calls run on their own threads while curl plays the peer for all 600 files.
    auto serving = std::async(std::launch::async, [&] { return sender.transferAll(5); });
    auto receiving = std::async(std::launch::async, [&] { return receiver.transferAll(5); });

    // curl fetches and delivers them all, reusing its connection.
    std::string gets;
    std::string puts;
    for (int i = 0; i < count; ++i) {
        const std::string name = "/" + std::to_string(i);
        // Each curl config entry pairs a url with its output; the PUT config adds upload-file,
        // which turns each entry into a PUT.
        gets +=
            "url = \"" + url("/t/get" + name) + "\"\noutput = \"" + m_dir + "/got" + name + "\"\n";
        puts += "upload-file = \"" + m_dir + "/out" + name + "\"\nurl = \"" + url("/t/put" + name) +
                "\"\noutput = \"/dev/null\"\n";
    }
    ParceloraTest::writeFile(m_dir + "/gets.cfg", gets);
    ParceloraTest::writeFile(m_dir + "/puts.cfg", puts);
    std::filesystem::create_directories(m_dir + "/got");
    for (const char* config : {"/gets.cfg", "/puts.cfg"}) {
        // -w prints num_connects after each transfer: 1 for the transfer that opened the
        // connection, 0 for each that reused it, so the sum must be 1; -f makes any error status
        // fail the run.
        const auto run = curl({"-f", "-w", "%{num_connects}\n", "-K", m_dir + config});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        int connects = 0;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            connects += std::atoi(line.c_str());
        EXPECT_EQ(connects, 1) << config;
    }
    EXPECT_TRUE(serving.get());
    EXPECT_TRUE(receiving.get());
    for (int i = 0; i < count; ++i) {
        const std::string name = "/" + std::to_string(i);
        EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/got" + name) == sent[i]) << i;
        EXPECT_TRUE(ParceloraTest::readFile(m_dir + "/in" + name) == sent[i]) << i;
        // The events of one URL alone, the last of which must be its end at that file's size.
        const auto ends = served.eventsOf(url("/t/get" + name));
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back().type, Transfer::EventEnd);
        EXPECT_EQ(ends.back().offset, sent[i].size());
    }
}

TEST_F(LocalServer, StartsAndStopsAreCounted)
{
    // A start on top of the fixture's own is counted: the log says the daemon is running already,
    // and one stop later leaves the port open.
    HttpServer::start();
    EXPECT_EQ(m_log.count("daemon is running"), 1u);
    HttpServer::stop();
    EXPECT_EQ(m_log.count("daemon is still running"), 1u);
    EXPECT_TRUE(waitForPort(m_port, 1s));

    // The second stop balances the count and closes the port; curl's exit code 7 means it could
    // not connect.
    HttpServer::stop();
    EXPECT_EQ(m_log.count("Stop daemon"), 1u);
    auto refused = curl({"-o", "/dev/null", url("/t/x")});
    EXPECT_EQ(refused.exitCode, 7);

    // The fixture's own stop finds nothing to stop.
    HttpServer::start();
    EXPECT_TRUE(waitForPort(m_port, 1s));
}

// Set by the atexit handler below; the transfer thread waits on it so that its stop comes only
// during exit.
std::atomic<bool> g_exiting{false};

// A transfer thread stops the server while the process exits (exit() called
// by a library, the display gone): its stop comes while the exit is stopping
// the server, once the server no longer takes connections.
[[noreturn]] void exitWhileATransferStopsTheServer()
{
    const int port = TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    // Spins until exit begins, then until connecting fails, which shows the exiting process no
    // longer takes connections, and only then calls stop.
    std::thread transfer([port] {
        while (!g_exiting)
            std::this_thread::yield();
        while (RawClient(port).connected())
            std::this_thread::yield();
        HttpServer::stop();
    });
    // Detached, since it must still be running while exit tears the process down.
    transfer.detach();
    // Runs first of all that the exit runs.
    std::atexit([] { g_exiting = true; });
    // Must end with code 0 although the thread's stop races the shutdown.
    std::exit(0);
}

TEST(LocalServerExit, AStopWhileTheProcessExitsIsHarmless)
{
    // A process of its own, in which nothing touched the server before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the child by starting the test binary again, so the server starts
    // fresh there; the empty pattern accepts any output.
    EXPECT_EXIT(exitWhileATransferStopsTheServer(), ::testing::ExitedWithCode(0), "");
}

TEST(LocalServerPorts, TheFirstFreePortOfTheListIsTaken)
{
    // Binds port 0 on any address so the system picks a free port, then listens so that the port
    // stays busy.
    int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(addr);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    // getsockname reads back the port the system chose.
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const int busy = ntohs(addr.sin_port);
    const int free = TestEnvironment::freeLoopbackPort();

    // The busy port comes first in the list, so the server must pass it over and settle on the
    // second.
    HttpServer::setPorts({busy, free});
    HttpServer::start();
    EXPECT_EQ(HttpServer::port(), free);
    HttpServer::stop();
    ::close(taken);
    // An empty list lets ports() below come from the environment variable.
    HttpServer::setPorts({});

    ::setenv("PARCELORA_HTTP_PORTS", "8123,9", 1);
    // The variable is read as a comma-separated list of ports.
    EXPECT_EQ(HttpServer::ports(), (std::vector<int>{8123, 9}));
    ::setenv("PARCELORA_HTTP_PORTS", "junk", 1);
    // An unreadable value falls back to the five built-in ports.
    EXPECT_EQ(HttpServer::ports(), (std::vector<int>{8080, 8000, 8888, 8668, 3882}));
    ::unsetenv("PARCELORA_HTTP_PORTS");
}

} // namespace
