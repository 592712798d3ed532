/*
 * Tests ActiveHttp against a real nginx, scripted single-answer servers, and the process's own
 * HttpServer paired with PassiveHttp. The tests cover downloads, resumes, uploads, error classes,
 * URL schemes, large offsets and TLS verification. The base fixture writes a pattern file of 3 MiB
 * plus 17 bytes into a served directory and collects the core's log. The parameterised WrittenFile
 * runs each file test twice: once with the transport opening files itself, once through a
 * ReceiveFolder. Tests that use the local server start it on a free port, then stop it and clear
 * its ports at the end.
 */
#include "transport_LocalServerFixture.h"
#include "transport_TestPeers.h"

#include "FixedReplyServer.h"
#include "TestEnvironment.h"

#include "velkaro/rest/TlsSettings.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/transfer/ReceiveFolder.h"
#include "velkaro/transport/ActiveHttp.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/PassiveHttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using namespace Velkaro;
using namespace TransportTest;
using ParceloraTest::TestEnvironment;

namespace {

// Widens each byte to one wide character, so a path of ASCII characters keeps the same characters.
std::wstring wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

// True when stat succeeds; used to check that a failed transfer left no file behind.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

using ScriptedServer = ParceloraTest::FixedReplyServer;

class ActiveTransport : public ::testing::Test
{
protected:
    // Transfers that are to succeed run with production time limits, so a
    // busy machine cannot fail them; tests of failures shorten the limits.
    void SetUp() override
    {
        m_www = TestEnvironment::makeTempDir("www");
        m_dir = TestEnvironment::makeTempDir("local");
        m_content = patternBytes(3 * 1024 * 1024 + 17, 11);
        ParceloraTest::writeFile(m_www + "/file.bin", m_content);
    }
    // Delays::setDivisor is a static setting, so a shortened limit would otherwise carry into the
    // next test.
    void TearDown() override { Delays::setDivisor(1); }

    std::string local(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_www;
    std::string m_dir;
    std::string m_content;
    LogCapture m_log;
};

// How the transports open the local files they write: by themselves, or as
// a receive opens them, through the receive folder, whose descriptors are
// copies of the one it holds the file by and so share one file position.
enum class Opener
{
    Own,
    ReceiveFolder,
};

std::string openerName(const ::testing::TestParamInfo<Opener>& info)
{
    return info.param == Opener::Own ? "OwnOpener" : "ReceiveFolderOpener";
}

class WrittenFile : public ActiveTransport, public ::testing::WithParamInterface<Opener>
{
protected:
    void SetUp() override
    {
        ActiveTransport::SetUp();
        if (GetParam() == Opener::ReceiveFolder) {
            // The folder opens the same directory that local() builds paths in, so prepare() and
            // leave() can name files relative to it.
            ASSERT_TRUE(m_folder.open(m_dir));
        }
    }

    // Has transport open its files as the case's opener does.
    void prepare(Transfer& transport)
    {
        if (GetParam() != Opener::ReceiveFolder)
            return;
        // The opener receives full paths under m_dir, and dropping m_dir and its slash gives the
        // folder's name: m_dir + "/full.bin" becomes "full.bin". Create makes a new file; any
        // other mode opens the existing one.
        transport.setFileOpener(
            [this](std::string& path, WideFile::Mode mode, WideFile& file, WriteWatch& watch) {
                const std::string name = path.substr(m_dir.size() + 1);
                const int fd =
                    mode == WideFile::Mode::Create ? m_folder.create(name) : m_folder.openOwn(name);
                if (fd < 0)
                    return false;
                file.adopt(fd);
                // The watch's callback ignores every stretch; these tests check only the bytes
                // that end up in the file.
                watch = m_folder.watch(name, 0, [](std::uint64_t, const NotedFile::Stretch&) {});
                return true;
            });
    }

    // Leaves bytes in the local file name as an earlier receive wrote them:
    // through a descriptor of its own, or one of the receive folder's copies.
    void leave(const std::string& name, const std::string& bytes)
    {
        if (GetParam() != Opener::ReceiveFolder) {
            ParceloraTest::writeFile(local(name), bytes);
            return;
        }
        // Writing through one of the folder's descriptors, which shares the file position, leaves
        // the file as an earlier receive through the folder would.
        const int fd = m_folder.create(name);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    ReceiveFolder m_folder;
};

// Each WrittenFile test runs once per opener, named OwnOpener and ReceiveFolderOpener by
// openerName.
INSTANTIATE_TEST_SUITE_P(Openers, WrittenFile,
                         ::testing::Values(Opener::Own, Opener::ReceiveFolder), openerName);

TEST_P(WrittenFile, FullAndResumedGetFromNginx)
{
    NginxServer nginx(m_www);
    const std::string url = nginx.url("/file.bin");

    ActiveHttp full;
    prepare(full);
    EventLog events;
    full.setEventHandler(events.function());
    ASSERT_TRUE(full.receiveToFile(url, m_content.size(), wide(local("full.bin")), 0));
    EXPECT_TRUE(ParceloraTest::readFile(local("full.bin")) == m_content);
    auto seen = events.events();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().type, Transfer::EventStart);
    EXPECT_EQ(seen.front().offset, 0u);
    EXPECT_EQ(seen.back().type, Transfer::EventEnd);
    EXPECT_EQ(seen.back().offset, m_content.size());
    // Progress offsets may never go backwards or pass the file's size.
    std::uint64_t last = 0;
    for (const auto& event : seen) {
        if (event.type != Transfer::EventProgress)
            continue;
        EXPECT_GE(event.offset, last);
        EXPECT_LE(event.offset, m_content.size());
        last = event.offset;
    }
    EXPECT_FALSE(full.hasNetworkError());
    EXPECT_FALSE(full.hasFileError());

    // The first part is already there: only the rest is asked for.
    const std::uint64_t have = 1234567;
    leave("resumed.bin", m_content.substr(0, have));
    ActiveHttp resumed;
    prepare(resumed);
    EventLog resumedEvents;
    resumed.setEventHandler(resumedEvents.function());
    ASSERT_TRUE(resumed.receiveToFile(url, m_content.size(), wide(local("resumed.bin")), have));
    EXPECT_TRUE(ParceloraTest::readFile(local("resumed.bin")) == m_content);
    EXPECT_EQ(resumedEvents.events().front().offset, have);
    // nginx logs the status and the bytes it sent: resuming at 1234567 of 3145745 must give a 206
    // carrying 1911178 bytes.
    EXPECT_TRUE(nginx.waitForLog("\"GET /file.bin HTTP/1.1\" 206 " +
                                 std::to_string(m_content.size() - have)));
}

TEST_P(WrittenFile, AServerThatIgnoresRangesDoesNotCorruptAResumedFile)
{
    // max_ranges 0 makes nginx ignore Range and answer 200 with the whole file.
    NginxServer nginx(m_www, "    location /norange/ { alias " + m_www + "/; max_ranges 0; }\n");
    // What the file holds so far is not even right: it is all rewritten.
    const std::uint64_t have = 100000;
    // The held bytes are 'x', unlike the content, so the final comparison fails if any of them
    // survives.
    leave("file.bin", std::string(have, 'x'));

    ActiveHttp transport;
    prepare(transport);
    EXPECT_TRUE(transport.receiveToFile(nginx.url("/norange/file.bin"), m_content.size(),
                                        wide(local("file.bin")), have));
    EXPECT_TRUE(ParceloraTest::readFile(local("file.bin")) == m_content);
    // Exactly one log line means the transport restarted from 0 once, not repeatedly.
    EXPECT_EQ(m_log.count("range ignored, restart from 0"), 1u);
}

TEST_F(ActiveTransport, AnswersThatDoNotFitTheFileAreNeverWritten)
{
    Delays::setDivisor(20);
    // A 206 for another range than the one asked for.
    const std::string wrongRange = "HTTP/1.1 206 Partial Content\r\n"
                                   "Content-Range: bytes 0-99/1000\r\n"
                                   "Content-Length: 100\r\n\r\n" +
                                   std::string(100, 'w');
    ScriptedServer scripted(wrongRange);
    MemorySink sink(1000);
    ActiveHttp ranged;
    // The request asks from offset 500 of 1000 and gets bytes 0-99. Nothing may be written, and a
    // single connection shows the mismatch was not retried.
    EXPECT_FALSE(ranged.receive(scripted.url("/f"), 1000, sink.writer(), 500));
    EXPECT_EQ(sink.written(), 0u);
    EXPECT_EQ(scripted.connections(), 1);
    EXPECT_FALSE(ranged.hasFileError());

    // A body longer than the file: the file never grows past its size.
    NginxServer nginx(m_www);
    // Declares 10 bytes fewer than nginx serves, so the answer runs 10 bytes past the file's size.
    const std::uint64_t declared = m_content.size() - 10;
    ActiveHttp overLong;
    EventLog events;
    overLong.setEventHandler(events.function());
    EXPECT_FALSE(
        overLong.receiveToFile(nginx.url("/file.bin"), declared, wide(local("short.bin")), 0));
    EXPECT_LE(ParceloraTest::readFile(local("short.bin")).size(), declared);
    EXPECT_FALSE(overLong.hasFileError());
    for (const auto& event : events.events())
        EXPECT_LE(event.offset, declared);

    // An error page is not file data.
    ActiveHttp missing;
    EXPECT_FALSE(
        missing.receiveToFile(nginx.url("/missing.bin"), 100, wide(local("missing.bin")), 0));
    // A 404 page creates no file and is not counted as a network error.
    EXPECT_FALSE(exists(local("missing.bin")));
    EXPECT_FALSE(missing.hasNetworkError());
}

TEST_F(ActiveTransport, PutToNginxAndResumedPutToTheLocalServer)
{
    NginxServer nginx(m_www);
    ParceloraTest::writeFile(local("up.bin"), m_content);

    ActiveHttp created;
    ASSERT_TRUE(created.sendFromFile(wide(local("up.bin")), 0, nginx.url("/in/up.bin")));
    EXPECT_TRUE(ParceloraTest::readFile(m_www + "/in/up.bin") == m_content);
    // Replacing it answers 204: also a success.
    ActiveHttp replaced;
    ASSERT_TRUE(replaced.sendFromFile(wide(local("up.bin")), 0, nginx.url("/in/up.bin")));
    EXPECT_TRUE(nginx.waitForLog("\"PUT /in/up.bin HTTP/1.1\" 204"));

    // nginx cannot take a part of a file; that is a failure, not a success.
    Delays::setDivisor(20);
    ActiveHttp partial;
    // Starting at 5000 sends only part of the file, which nginx refuses. Divisor 20 keeps those
    // retries short, and resetting to 1 restores normal limits for the peer exchange.
    EXPECT_FALSE(partial.sendFromFile(wide(local("up.bin")), 5000, nginx.url("/in/part.bin")));
    EXPECT_FALSE(exists(m_www + "/in/part.bin"));
    Delays::setDivisor(1);

    // The local server of a peer takes the rest of a file it partly holds.
    const int port = TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    const std::string target = local("peer.bin");
    const std::uint64_t have = 2000000;
    ParceloraTest::writeFile(target, m_content.substr(0, have));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/t/resume/up.bin";
    PassiveHttp receiver;
    // receiveToFile blocks until the upload ends, so it runs on another thread; get() waits for it
    // and returns its result.
    auto receiving = std::async(std::launch::async, [&] {
        return receiver.receiveToFile(url, m_content.size(), wide(target), have);
    });
    // Until the receiver has registered, the sender's tries get 404 and are
    // repeated within its retry window.
    ActiveHttp sender;
    EXPECT_TRUE(sender.sendFromFile(wide(local("up.bin")), have, url));
    EXPECT_TRUE(receiving.get());
    EXPECT_TRUE(ParceloraTest::readFile(target) == m_content);
    // One log line with start offset 2000000 shows the sender began at the receiver's held end,
    // not at 0.
    EXPECT_EQ(m_log.count("requestPut start: " + std::to_string(have)), 1u);
    HttpServer::stop();
    HttpServer::setPorts({});
}

TEST_P(WrittenFile, AnInterruptedDownloadResumesToTheSameBytes)
{
    NginxServer nginx(m_www);
    const std::string url = nginx.url("/file.bin");
    const std::string target = local("interrupted.bin");

    ActiveHttp first;
    prepare(first);
    // At 1 MiB/s, the cancel issued from the event callback at 512 KiB lands well before the end.
    first.setSpeedLimit(1024 * 1024);
    EventLog events;
    events.onEvent = [&first](const EventLog::Event& event) {
        if (event.type == Transfer::EventProgress && event.offset >= 512 * 1024)
            first.cancel();
    };
    first.setEventHandler(events.function());
    EXPECT_FALSE(first.receiveToFile(url, m_content.size(), wide(target), 0));
    // Even a cancelled transfer ends with an End event, and its offset must equal the bytes in the
    // file.
    const auto end = events.events().back();
    ASSERT_EQ(end.type, Transfer::EventEnd);
    ASSERT_LT(end.offset, m_content.size());
    const std::string partial = ParceloraTest::readFile(target);
    // What was reported is what was written, and it is the file's beginning.
    ASSERT_EQ(partial.size(), end.offset);
    EXPECT_TRUE(partial == m_content.substr(0, partial.size()));

    ActiveHttp second;
    prepare(second);
    ASSERT_TRUE(second.receiveToFile(url, m_content.size(), wide(target), partial.size()));
    EXPECT_TRUE(ParceloraTest::readFile(target) == m_content);
}

TEST_P(WrittenFile, ABodyCutShortLeavesEveryByteThatArrivedInTheFile)
{
    Delays::setDivisor(20);
    // Less than one block of gathered bytes, and more than one.
    for (const std::size_t arrives : {std::size_t(300001), std::size_t(1536 * 1024 + 7)}) {
        SCOPED_TRACE(arrives);
        const std::string arrived = m_content.substr(0, arrives);
        // The server announces the full size but sends only arrives bytes and then closes, so the
        // transfer fails holding exactly those bytes.
        ScriptedServer cut("HTTP/1.1 200 OK\r\nContent-Length: " +
                           std::to_string(m_content.size()) + "\r\n\r\n" + arrived);
        const std::string target = local("cut" + std::to_string(arrives) + ".bin");
        ActiveHttp transport;
        prepare(transport);
        EventLog events;
        transport.setEventHandler(events.function());
        EXPECT_FALSE(transport.receiveToFile(cut.url("/f"), m_content.size(), wide(target), 0));
        EXPECT_FALSE(transport.hasFileError());
        EXPECT_TRUE(ParceloraTest::readFile(target) == arrived);
        const auto all = events.events();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().type, Transfer::EventEnd);
        EXPECT_EQ(all.back().offset, arrived.size());

        // The next try resumes where the held bytes end.
        NginxServer nginx(m_www);
        ActiveHttp second;
        prepare(second);
        ASSERT_TRUE(second.receiveToFile(nginx.url("/file.bin"), m_content.size(), wide(target),
                                         arrived.size()));
        EXPECT_TRUE(ParceloraTest::readFile(target) == m_content);
    }
}

TEST_P(WrittenFile, AWholeFileAnsweringARangedRetryAfterACutStartsTheFileAgain)
{
    Delays::setDivisor(20);
    const std::string size = std::to_string(m_content.size());
    const std::string name = "data.bin";
    // The first answer breaks off half way; the retry asks for the rest and
    // gets the whole file from its first byte instead, which breaks off too.
    const std::size_t half = m_content.size() / 2;
    // half is 1572872 bytes. The retry below asks from there but gets the file from byte 0, cut at
    // again = 2359308 bytes.
    ScriptedServer cut("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n" +
                       m_content.substr(0, half));
    ActiveHttp first;
    prepare(first);
    EXPECT_FALSE(first.receiveToFile(cut.url("/f"), m_content.size(), wide(local(name)), 0));
    ASSERT_TRUE(ParceloraTest::readFile(local(name)) == m_content.substr(0, half));

    const std::size_t again = m_content.size() * 3 / 4;
    ScriptedServer whole("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n" +
                         m_content.substr(0, again));
    ActiveHttp retry;
    prepare(retry);
    EXPECT_FALSE(retry.receiveToFile(whole.url("/f"), m_content.size(), wide(local(name)), half));
    // The file now holds exactly the first again bytes: the whole-file answer was written from
    // offset 0, over the held half and beyond it.
    EXPECT_TRUE(ParceloraTest::readFile(local(name)) == m_content.substr(0, again));

    NginxServer nginx(m_www);
    ActiveHttp last;
    prepare(last);
    ASSERT_TRUE(
        last.receiveToFile(nginx.url("/file.bin"), m_content.size(), wide(local(name)), again));
    EXPECT_TRUE(ParceloraTest::readFile(local(name)) == m_content);
}

TEST_P(WrittenFile, APutStartedAgainFromTheFirstByteWritesOverWhatArrived)
{
    const int port = TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/t/again/data.bin";
    const std::string target = local("data.bin");
    PassiveHttp receiver;
    prepare(receiver);
    auto receiving = std::async(std::launch::async, [&] {
        return receiver.receiveToFile(url, m_content.size(), wide(target), 0);
    });
    // The sender's first request carries the file's first 30%; its next
    // starts again from the first byte with the whole file. Until the
    // receiver has registered, curl's tries get 404 and are repeated.
    const std::size_t first = m_content.size() * 3 / 10;
    ParceloraTest::writeFile(local("first.part"), m_content.substr(0, first));
    ParceloraTest::writeFile(local("whole"), m_content);
    const std::vector<std::string> retry = {
        "--retry", "20", "--retry-all-errors", "--retry-delay", "1", "-f", "-o", "/dev/null"};
    std::vector<std::string> part = retry;
    part.insert(part.end(), {"-H",
                             "Content-Range: bytes 0-" + std::to_string(first - 1) + "/" +
                                 std::to_string(m_content.size()),
                             "-T", local("first.part"), url});
    EXPECT_EQ(curl(part).exitCode, 0);
    std::vector<std::string> whole = retry;
    whole.insert(whole.end(), {"-T", local("whole"), url});
    EXPECT_EQ(curl(whole).exitCode, 0);
    EXPECT_TRUE(receiving.get());
    EXPECT_TRUE(ParceloraTest::readFile(target) == m_content);
    HttpServer::stop();
    HttpServer::setPorts({});
}

TEST_F(ActiveTransport, RetriesUntilTheServerComesUp)
{
    const int port = TestEnvironment::freeLoopbackPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file.bin";
    ActiveHttp transport;
    auto receiving = std::async(std::launch::async, [&] {
        return transport.receiveToFile(url, m_content.size(), wide(local("late.bin")), 0);
    });
    // Three failures with curl error 7 (connection refused) show the transport is still retrying
    // before nginx starts on that port.
    ASSERT_TRUE(m_log.waitFor("file transfer failed (7)", 3));
    NginxServer nginx(m_www, {}, port);
    EXPECT_TRUE(receiving.get());
    EXPECT_FALSE(transport.hasNetworkError());
    EXPECT_TRUE(ParceloraTest::readFile(local("late.bin")) == m_content);
}

TEST_F(ActiveTransport, ClassifiesNetworkAndFileErrors)
{
    Delays::setDivisor(20);
    // A freshly chosen free port that nothing listens on, so every connect is refused.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestEnvironment::freeLoopbackPort()) + "/f";
    ActiveHttp unreachable;
    EXPECT_FALSE(unreachable.receiveToFile(refused, 10, wide(local("never.bin")), 0));
    EXPECT_TRUE(unreachable.hasNetworkError());
    EXPECT_FALSE(unreachable.hasFileError());
    EXPECT_GE(m_log.count("file transfer failed (7)"), 2u);

    NginxServer nginx(m_www);
    const std::size_t before = m_log.count("file transfer failed");
    ActiveHttp full;
    // A writer that always fails must count as a file error, with one failure log line and no
    // network error.
    auto failingWriter = [](const char*, std::uint64_t, std::uint32_t) { return -1; };
    EXPECT_FALSE(full.receive(nginx.url("/file.bin"), m_content.size(), failingWriter, 0));
    EXPECT_TRUE(full.hasFileError());
    EXPECT_FALSE(full.hasNetworkError());
    EXPECT_EQ(m_log.count("file transfer failed"), before + 1);

    // A source that ends before its size cannot complete the upload.
    ActiveHttp shortSource;
    // Returning 0 ends the source at once, 1000 bytes short of its size.
    auto emptyReader = [](char*, std::uint64_t, std::uint32_t) { return 0; };
    EXPECT_FALSE(shortSource.send(emptyReader, 0, 1000, nginx.url("/in/short.bin")));
    EXPECT_TRUE(shortSource.hasFileError());

    ActiveHttp missingSource;
    EventLog events;
    missingSource.setEventHandler(events.function());
    EXPECT_FALSE(
        missingSource.sendFromFile(wide(local("nothing-here.bin")), 0, nginx.url("/in/x.bin")));
    // A missing source file fails before any event, not even Start.
    EXPECT_TRUE(events.events().empty());
}

TEST_F(ActiveTransport, OnlyHttpAndHttpsUrlsAreFetched)
{
    const std::string secret = local("secret.txt");
    ParceloraTest::writeFile(secret, "not for peers");
    const std::vector<std::string> urls = {"file://" + secret, "ftp://127.0.0.1/x",
                                           "gopher://127.0.0.1/", "dict://127.0.0.1/", "no-scheme"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        MemorySink sink(100);
        EventLog events;
        ActiveHttp transport;
        transport.setEventHandler(events.function());
        EXPECT_FALSE(transport.receive(url, 13, sink.writer(), 0));
        EXPECT_EQ(sink.written(), 0u);
        EXPECT_TRUE(events.events().empty());
    }
}

TEST_F(ActiveTransport, AnEmptyPathCountsBytesWithoutAFile)
{
    NginxServer nginx(m_www);
    ActiveHttp transport;
    EventLog events;
    transport.setEventHandler(events.function());
    // An empty path counts the bytes without writing any file; the last event's offset still
    // reaches the full size.
    ASSERT_TRUE(transport.receiveToFile(nginx.url("/file.bin"), m_content.size(), L"", 0));
    EXPECT_EQ(events.events().back().offset, m_content.size());
}

TEST_F(ActiveTransport, OffsetsBeyondFourGigabytesTravelInFull)
{
    // 5 GiB plus 3 bytes, with the offset 70000 bytes short of the end, so both need more than 32
    // bits.
    const std::uint64_t size = 5ull * 1024 * 1024 * 1024 + 3;
    const std::uint64_t offset = size - 70000;
    // Each byte depends on its absolute offset, so data placed at a wrong offset fails the
    // comparison.
    auto pattern = [](std::uint64_t at) { return static_cast<char>((at * 31 + 7) & 0xFF); };
    const int port = TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // GET with a Range past 4 GiB from the local server.
    std::atomic<std::uint64_t> lowestRead{UINT64_MAX};
    HttpServer::registerSend(
        [&](char* buffer, std::uint64_t at, std::uint32_t length) {
            // lowestRead records the smallest offset the server read, which must be the requested
            // one and never 0.
            lowestRead = std::min<std::uint64_t>(lowestRead, at);
            for (std::uint32_t i = 0; i < length; ++i)
                buffer[i] = pattern(at + i);
            return static_cast<int>(length);
        },
        0, size, base + "/t/big/get", {}, nullptr);
    std::atomic<bool> matches{true};
    auto checkingWriter = [&](const char* data, std::uint64_t at, std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i) {
            if (data[i] != pattern(at + i))
                matches = false;
        }
        return static_cast<int>(length);
    };
    ActiveHttp receiver;
    EXPECT_TRUE(receiver.receive(base + "/t/big/get", size, checkingWriter, offset));
    EXPECT_TRUE(matches);
    EXPECT_EQ(lowestRead, offset);
    HttpServer::waitAll({base + "/t/big/get"});

    // PUT with a Content-Range past 4 GiB to the local server.
    std::atomic<std::uint64_t> lowestWrite{UINT64_MAX};
    auto putWriter = [&](const char* data, std::uint64_t at, std::uint32_t length) {
        // lowestWrite must equal the offset the PUT's Content-Range gave, and the log must show
        // that offset as the start.
        lowestWrite = std::min<std::uint64_t>(lowestWrite, at);
        return checkingWriter(data, at, length);
    };
    PassiveHttp passive;
    auto receiving = std::async(std::launch::async, [&] {
        return passive.receive(base + "/t/big/put", size, putWriter, offset);
    });
    ActiveHttp sender;
    EXPECT_TRUE(sender.send(
        [&](char* buffer, std::uint64_t at, std::uint32_t length) {
            for (std::uint32_t i = 0; i < length; ++i)
                buffer[i] = pattern(at + i);
            return static_cast<int>(length);
        },
        offset, size, base + "/t/big/put"));
    EXPECT_TRUE(receiving.get());
    EXPECT_TRUE(matches);
    EXPECT_EQ(lowestWrite, offset);
    EXPECT_EQ(m_log.count("requestPut start: " + std::to_string(offset)), 1u);
    HttpServer::stop();
    HttpServer::setPorts({});
}

TEST_F(ActiveTransport, TlsPeersAreVerified)
{
    const ParceloraTest::ThrowAwayCertificate certificate;
    NginxServer nginx(m_www, certificate);
    const std::string url = nginx.url("/file.bin");

    Delays::setDivisor(20);
    ActiveHttp untrusted;
    // The throwaway certificate is not yet trusted, so verification fails and no file is made. The
    // same URL succeeds once it is set as the CA file, which is cleared again before the test
    // ends.
    EXPECT_FALSE(untrusted.receiveToFile(url, m_content.size(), wide(local("tls1.bin")), 0));
    EXPECT_FALSE(exists(local("tls1.bin")));

    Delays::setDivisor(1);
    TlsSettings::setCaFile(certificate.certFile);
    ActiveHttp trusted;
    EXPECT_TRUE(trusted.receiveToFile(url, m_content.size(), wide(local("tls2.bin")), 0));
    TlsSettings::setCaFile({});
    EXPECT_TRUE(ParceloraTest::readFile(local("tls2.bin")) == m_content);
}

} // namespace
