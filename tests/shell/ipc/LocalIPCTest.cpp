// The channel between a later start and the running instance: the server in
// this process, later starts as child processes (and raw local sockets for
// peers that send what the program never would).
#include "AppDelays.h"
#include "CaseNames.h"
#include "ChildProcess.h"
#include "LocalIPCClient.h"
#include "LocalIPCProtocol.h"
#include "LocalIPCServer.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using ParceloraTest::ChildProcess;
using ParceloraTest::ScopedEnv;
using ParceloraTest::TestDelays;
using ParceloraTest::TestEnvironment;

namespace {

// Passed to setpriv as both user and group id, so that the probe runs as another user in
// AnotherUserIsRefused.
const char* const NobodyId = "65534";

// The probe built beside the tests, started as the later program start.
std::string probe()
{
    return TestEnvironment::binDir() + "/shell_ipc_probe";
}

// The socket paths the server listens on. Tests use them to connect or bind directly.
QString showPath()
{
    return LocalIPCProtocol::serverPath(QString::fromLatin1(LocalIPCProtocol::ShowServerName));
}

QString filePath()
{
    return LocalIPCProtocol::serverPath(QString::fromLatin1(LocalIPCProtocol::FileServerName));
}

// Waits until the spy has seen count signals, running the event loop.
bool waitForCount(QSignalSpy& spy, int count)
{
    while (spy.count() < count) {
        if (!spy.wait(static_cast<int>(TestDelays::Deadline.count())))
            return false;
    }
    return true;
}

// A bound unix socket at a path; listening or not.
class RawSocketFile
{
public:
    RawSocketFile(const QString& path, bool listening)
    {
        // The copy includes the terminating NUL, so the path must fit into sun_path with it. ok()
        // is false if socket, bind or, when asked for, listen fails, and bind fails if the path
        // already exists.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size() + 1);
        m_ok = m_fd >= 0 &&
               ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
               (!listening || ::listen(m_fd, 8) == 0);
    }
    ~RawSocketFile() { close(); }
    RawSocketFile(const RawSocketFile&) = delete;
    RawSocketFile& operator=(const RawSocketFile&) = delete;

    bool ok() const { return m_ok; }
    // What a crash leaves: the file without anyone behind it.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Closing does not unlink the path, so the socket file stays behind with no listener.
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

class LocalIPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each case has a runtime folder of its own, as another login would.
        m_runtime =
            std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", TestEnvironment::makeTempDir("run"));
    }

    void TearDown() override
    {
        // Both singletons are deleted and the delay divisor reset, so the next case starts with no
        // server and normal delays.
        LocalIPCServer::deleteInstance();
        LocalIPCClient::deleteInstance();
        AppDelays::setDivisor(1);
    }

    LocalIPCServer* startServer()
    {
        LocalIPCServer* server = LocalIPCServer::instance();
        server->start();
        return server;
    }

    // Runs a child to its end while this process's event loop serves it
    // (a long message is only written as fast as the server reads it).
    static int runWhileServing(const std::string& program, const std::vector<std::string>& args)
    {
        ChildProcess child(program, args);
        const auto deadline = std::chrono::steady_clock::now() + TestDelays::Deadline;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents,
                                            static_cast<int>(TestDelays::PollInterval.count()));
            if (const auto code = child.waitForExit(std::chrono::milliseconds(0)))
                return *code;
        }
        return -1;
    }

    static int runProbe(const std::vector<std::string>& args)
    {
        return runWhileServing(probe(), args);
    }

    // Writes bytes on a connection of this process and closes it.
    static void sendRaw(const QString& path, const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(static_cast<int>(TestDelays::Deadline.count())));
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 &&
               socket.waitForBytesWritten(static_cast<int>(TestDelays::Deadline.count()))) {
        }
        socket.disconnectFromServer();
    }

    std::unique_ptr<ScopedEnv> m_runtime;
};

TEST_F(LocalIPCTest, ALaterStartHandsShowAndFileMessagesToTheRunningOne)
{
    LocalIPCServer* server = startServer();
    ASSERT_TRUE(server->isListening());
    QSignalSpy shows(server, &LocalIPCServer::sendSigShowOn);
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);

    ASSERT_EQ(runProbe({"show"}), 0);
    ASSERT_TRUE(waitForCount(shows, 1));

    struct Case
    {
        std::string devId;
        std::string list;
    };
    // UTF-8 bytes in both the device and the list must reach the server unchanged, and "|"
    // separators stay inside the list.
    const Case cases[] = {
        {"dev-1", "/home/ana/a.txt|/home/ana/b c.txt"},
        {"*", "/home/ana/folder"},
        {"\xEA\xB8\xB0\xEA\xB8\xB0",
         "/home/ana/\xE5\x86\x99\xE7\x9C\x9F.jpg|/tmp/\xF0\x9F\x93\x81"},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devId);
        ASSERT_EQ(runProbe({"file", c.devId, c.list}), 0);
        ASSERT_TRUE(waitForCount(files, ++expected));
        EXPECT_EQ(files.last().at(0).toString(), QString::fromStdString(c.devId));
        EXPECT_EQ(files.last().at(1).toString(), QString::fromStdString(c.list));
    }
    // File messages never add a show.
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(LocalIPCTest, ALongListArrivesWholeThoughItComesInPieces)
{
    // 2 MiB of message: far more than a socket holds at once, so the server
    // gets it in many reads.
    LocalIPCServer* server = startServer();
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);
    // 106 characters per path, 9000 of them joined by "|": 962,999 characters, about 1.9 MB as
    // UTF-16.
    const std::string unit = "/home/ana/photos/2023/" + std::string(80, 'p') + ".jpg";
    ASSERT_EQ(runProbe({"file-repeat", "dev-1", unit, "9000"}), 0);
    ASSERT_TRUE(waitForCount(files, 1));
    const QStringList paths = files.first().at(1).toString().split('|');
    EXPECT_EQ(paths.size(), 9000);
    EXPECT_EQ(paths.last(), QString::fromStdString(unit));
}

TEST_F(LocalIPCTest, ALongListReadSlowlyIsWrittenWhole)
{
    // A busy instance reads a long list in small pieces, taking longer in all
    // than the write limit but never pausing that long. Cutting the message
    // off would hand the instance a shorter list that still looks valid.
    AppDelays::setDivisor(3);
    const QString path = filePath();
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    std::atomic<qint64> received{0};
    // Accepts one connection and reads pieces of 64 KiB with a 10 ms pause after each, counting
    // bytes until the client closes.
    std::thread reader([listener, &received] {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::vector<char> piece(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(connection, piece.data(), piece.size());
            if (got <= 0)
                break;
            received += got;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(connection);
    });

    // 8 MB: about 130 reads, over a second at this pace.
    const QString list(4 * 1024 * 1024, QLatin1Char('p'));
    LocalIPCClient::instance()->sendFile("dev-1", list);
    reader.join();
    ::close(listener);
    // Every byte of the message must arrive; a cut-off write would leave the count short.
    EXPECT_EQ(received.load(), LocalIPCProtocol::fileMessage("dev-1", list).size());
}

TEST_F(LocalIPCTest, AMessageAboveTheLimitIsDropped)
{
    LocalIPCServer* server = startServer();
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);
    // 8,408,400 units of list: 16.8 MB on the wire.
    runProbe({"file-repeat", "dev-1", std::string(1000, 'x'), "8400"});
    ASSERT_EQ(runProbe({"file", "after", "/a"}), 0);
    ASSERT_TRUE(waitForCount(files, 1));
    // The later small message is the first and only one the server emits, so the oversized one was
    // dropped and the server still serves.
    EXPECT_EQ(files.first().at(0).toString(), "after");
}

struct ShowCase
{
    const char* name;
    QByteArray bytes;
    bool shows;
};

class ShowMessageTest : public LocalIPCTest, public ::testing::WithParamInterface<ShowCase>
{
};

TEST_P(ShowMessageTest, OnlyAMessageStartingWithOneBringsTheWindow)
{
    LocalIPCServer* server = startServer();
    QSignalSpy shows(server, &LocalIPCServer::sendSigShowOn);
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);
    sendRaw(showPath(), GetParam().bytes);
    if (GetParam().shows) {
        ASSERT_TRUE(waitForCount(shows, 1));
    } else {
        // A file message sent afterwards arrives after the show message was
        // dealt with.
        LocalIPCClient::instance()->sendFile("after", "/a");
        ASSERT_TRUE(waitForCount(files, 1));
        EXPECT_EQ(shows.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ShowMessageTest,
                         ::testing::Values(ShowCase{"one", QByteArray("\x01", 1), true},
                                           ShowCase{"oneAndMore", QByteArray("\x01\x02\x03", 3),
                                                    true},
                                           ShowCase{"other", QByteArray("\x02", 1), false},
                                           ShowCase{"oneSecond", QByteArray("\x00\x01", 2), false},
                                           ShowCase{"empty", QByteArray(), false}),
                         ParceloraTest::ByNameMember());

struct FileCase
{
    const char* name;
    QByteArray bytes;
    bool passed;
    QString devId;
    QString list;
};

// fileMessage(text, empty list) ends in the two-character separator, 4 bytes as UTF-16LE, so
// cutting those off leaves text alone in UTF-16LE.
QByteArray utf16le(const QString& text)
{
    return LocalIPCProtocol::fileMessage(text, QString()).chopped(4);
}

class FileMessageTest : public LocalIPCTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(FileMessageTest, ExactlyOneSeparatorMakesAFileMessage)
{
    const FileCase& c = GetParam();
    LocalIPCServer* server = startServer();
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);
    sendRaw(filePath(), c.bytes);
    // When the raw bytes must be refused, a normal message is sent after them. It is the only one
    // the server emits, which shows the raw ones were dropped.
    if (!c.passed)
        LocalIPCClient::instance()->sendFile("after", "/a");
    ASSERT_TRUE(waitForCount(files, 1));
    if (c.passed) {
        EXPECT_EQ(files.first().at(0).toString(), c.devId);
        EXPECT_EQ(files.first().at(1).toString(), c.list);
    } else {
        EXPECT_EQ(files.first().at(0).toString(), "after");
        EXPECT_EQ(files.count(), 1);
    }
}

// The message is UTF-16LE text with exactly one ">>" between the device id and the list. Either
// side may be empty, and a trailing odd byte is ignored.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FileMessageTest,
    ::testing::Values(FileCase{"plain", utf16le("dev>>/a|/b"), true, "dev", "/a|/b"},
                      FileCase{"emptyDevice", utf16le(">>/a"), true, "", "/a"},
                      FileCase{"emptyList", utf16le("dev>>"), true, "dev", ""},
                      FileCase{"oddLastByteDropped", utf16le("dev>>/a") + 'x', true, "dev", "/a"},
                      FileCase{"twoSeparators", utf16le("dev>>/a>>b"), false, {}, {}},
                      FileCase{"noSeparator", utf16le("dev/a"), false, {}, {}},
                      FileCase{"empty", QByteArray(), false, {}, {}},
                      // UTF-8 and big-endian text hold no ">>" when read as UTF-16LE.
                      FileCase{"utf8", QByteArray("de>>/a"), false, {}, {}},
                      FileCase{"bigEndian", QByteArray("\0d\0>\0>\0a", 8), false, {}, {}}),
    ParceloraTest::ByNameMember());

TEST_F(LocalIPCTest, AConnectionThatStaysSilentIsDropped)
{
    // Divides the server's delays by 100, so idle connections are dropped quickly.
    AppDelays::setDivisor(100);
    LocalIPCServer* server = startServer();
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);

    // One says nothing, the other stops half way; neither goes.
    for (const QByteArray& sent : {QByteArray(), utf16le("dev>>/a|/b").left(8)}) {
        QLocalSocket socket;
        socket.connectToServer(filePath());
        ASSERT_TRUE(socket.waitForConnected(static_cast<int>(TestDelays::Deadline.count())));
        QSignalSpy closed(&socket, &QLocalSocket::disconnected);
        socket.write(sent);
        // The server, not the test, closes each connection, and neither reaches sendSigAddFiles.
        ASSERT_TRUE(waitForCount(closed, 1));
    }
    EXPECT_EQ(files.count(), 0);

    // With normal delays again, a complete message still gets through.
    AppDelays::setDivisor(1);
    LocalIPCClient::instance()->sendFile("after", "/a");
    ASSERT_TRUE(waitForCount(files, 1));
}

TEST_F(LocalIPCTest, SocketsAreOpenToTheirOwnerOnly)
{
    ASSERT_TRUE(startServer()->isListening());
    for (const QString& path : {showPath(), filePath()}) {
        SCOPED_TRACE(path.toStdString());
        // Each socket must be a socket owned by this effective user, with no group or other
        // permission bits, inside this case's runtime folder.
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/'));
    }
}

TEST_F(LocalIPCTest, ASocketLeftByACrashedInstanceDoesNotBlockTheNextStart)
{
    for (const QString& path : {showPath(), filePath()}) {
        // Listening and then closing the descriptor leaves the file with no process behind it, as
        // after a crash.
        RawSocketFile crashed(path, true);
        ASSERT_TRUE(crashed.ok());
        crashed.close();
        ASSERT_TRUE(QFile::exists(path));
    }
    // The server must take over both leftover paths and then serve show and file messages.
    LocalIPCServer* server = startServer();
    ASSERT_TRUE(server->isListening());
    QSignalSpy shows(server, &LocalIPCServer::sendSigShowOn);
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);
    ASSERT_EQ(runProbe({"show"}), 0);
    ASSERT_EQ(runProbe({"file", "dev", "/a"}), 0);
    EXPECT_TRUE(waitForCount(shows, 1));
    EXPECT_TRUE(waitForCount(files, 1));
}

TEST_F(LocalIPCTest, ALiveServerOfTheSameNameIsLeftAlone)
{
    // A listening socket already holds the show path. The server must not replace it: the inode
    // stays the same.
    RawSocketFile live(showPath(), true);
    ASSERT_TRUE(live.ok());
    struct stat before;
    ASSERT_EQ(::lstat(QFile::encodeName(showPath()).constData(), &before), 0);

    LocalIPCServer* server = startServer();
    // isListening is false here, though the file server below still works.
    EXPECT_FALSE(server->isListening());
    struct stat after;
    ASSERT_EQ(::lstat(QFile::encodeName(showPath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // The file server has its name to itself and works.
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);
    ASSERT_EQ(runProbe({"file", "dev", "/a"}), 0);
    EXPECT_TRUE(waitForCount(files, 1));
}

TEST_F(LocalIPCTest, WithoutARunningInstanceTheRequestIsLostQuietly)
{
    EXPECT_EQ(runProbe({"show"}), 0);
    EXPECT_EQ(runProbe({"file", "dev", "/a"}), 0);
    // With no server, the probe still exits 0 and creates no socket file.
    EXPECT_FALSE(QFile::exists(showPath()));
}

TEST_F(LocalIPCTest, AnotherUserIsRefused)
{
    // Needs root to switch users through setpriv; otherwise the case is skipped.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a client as another user";
    const std::vector<std::string> asNobody = {"--reuid=" + std::string(NobodyId),
                                               "--regid=" + std::string(NobodyId), "--clear-groups",
                                               probe()};
    auto nobody = [&](std::vector<std::string> args) {
        std::vector<std::string> all = asNobody;
        all.insert(all.end(), args.begin(), args.end());
        return runWhileServing("/usr/bin/setpriv", all);
    };
    if (nobody({"noop"}) != 0)
        GTEST_SKIP() << "user nobody cannot run the probe here";
    // The parent of the test root must be passable by others, or the other user could not reach
    // anything and the check would prove nothing.
    const std::string base = TestEnvironment::root().substr(0, TestEnvironment::root().rfind('/'));
    struct stat baseInfo;
    if (::stat(base.c_str(), &baseInfo) != 0 || (baseInfo.st_mode & S_IXOTH) == 0)
        GTEST_SKIP() << "other users cannot pass " << base;

    LocalIPCServer* server = startServer();
    QSignalSpy files(server, &LocalIPCServer::sendSigAddFiles);

    // The private folder keeps the other user from even reaching the socket.
    EXPECT_EQ(nobody({"raw", filePath().toStdString(), "intruder", "/etc/shadow"}), 2);

    // Opened up by mistake (the folders of this case's private tree made
    // passable), the socket still takes nothing from another user.
    const std::string runtime = qgetenv("XDG_RUNTIME_DIR").toStdString();
    const QString socketPath = filePath();
    // Walks from the runtime folder up to the test root, dropping one path component at a time,
    // and opens each folder to passing.
    for (std::string folder = runtime; folder.size() >= TestEnvironment::root().size();
         folder = folder.substr(0, folder.rfind('/')))
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath).constData(), 0777), 0);
    // The other user now connects and writes (exit 0), yet the server must emit nothing for that
    // message.
    EXPECT_EQ(nobody({"raw", socketPath.toStdString(), "intruder", "/etc/shadow"}), 0);

    // A folder open to others is no place for the program's sockets: the
    // owner's message goes the same raw way.
    sendRaw(socketPath, LocalIPCProtocol::fileMessage("owner", "/a"));
    ASSERT_TRUE(waitForCount(files, 1));
    EXPECT_EQ(files.first().at(0).toString(), "owner");
    // Only the owner's message is emitted, so the other user's message was never passed on.
    EXPECT_EQ(files.count(), 1);
}

} // namespace
