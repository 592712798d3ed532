// The two requests of the updater against real HTTP servers on loopback.
#include "EndlessServer.h"
#include "FileDownload.h"
#include "FixedReplyServer.h"
#include "GlobalConfig.h"
#include "RequestUpdateInfo.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "UpdateServer.h"
#include "UpdaterDelays.h"
#include "UpdaterTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

using namespace Updater;
using namespace UpdaterTest;
using ParceloraTest::FixedReplyServer;
using ParceloraTest::TestEnvironment;

namespace {

// A shorthand that turns the std::string paths of the test servers into QStrings.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Each test gets a fresh temporary folder for a target called setup.sh, and an UpdateServer whose
// www folder is filled through serve().
class DownloadTest : public UpdaterFixture
{
protected:
    void SetUp() override
    {
        UpdaterFixture::SetUp();
        m_target = qs(TestEnvironment::makeTempDir("download")) + "/setup.sh";
    }

    void serve(const std::string& path, const QByteArray& bytes)
    {
        // Writes the bytes below the server's www folder, so the server answers the given path
        // with them.
        ParceloraTest::writeFile(m_nginx.www() + path, bytes.toStdString());
    }

    // Repeats the alphabet up to size bytes; for example, payload(28) is
    // "abcdefghijklmnopqrstuvwxyzab". Any misplaced or lost byte then shows in a comparison.
    static QByteArray payload(int size)
    {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes.append(static_cast<char>('a' + i % 26));
        return bytes;
    }

    UpdateServer m_nginx;
    QString m_target;
};

TEST_F(DownloadTest, RequestReturnsTheDocumentBody)
{
    serve("/version.php", updateDocument("http://x/setup.exe").toUtf8());
    useUpdateUrl(qs(m_nginx.url("/version.php")));
    RequestUpdateInfo request;
    EXPECT_EQ(request.request(), updateDocument("http://x/setup.exe"));

    // The length 9 keeps "<a>before" apart from the zero byte appended after it, so the body has a
    // zero byte in the middle; request() must stop before it.
    serve("/zero.php", QByteArray("<a>before", 9) + QByteArray(1, '\0') + "after</a>");
    useUpdateUrl(qs(m_nginx.url("/zero.php")));
    EXPECT_EQ(request.request(), "<a>before") << "the body ends at a zero byte";
}

TEST_F(DownloadTest, RequestThatFailsReturnsNothing)
{
    // Whichever of Qt's two notifications comes first, a failed answer has no
    // body, even one that looks like an update document.
    struct Case
    {
        const char* what;
        QString url;
    };
    // No real document is this large; it is not read whole.
    serve("/large.php",
          updateDocument("https://x/setup.exe").toUtf8() + QByteArray(1024 * 1024, ' '));
    // A free loopback port with no listener gives a refused connection rather than an HTTP answer.
    const std::vector<Case> cases = {
        {"not found", qs(m_nginx.url("/missing.php"))},
        {"larger than 1 MiB", qs(m_nginx.url("/large.php"))},
        {"server error with a document", qs(m_nginx.url("/status500.xml"))},
        {"connection refused", QStringLiteral("http://127.0.0.1:%1/version.php")
                                   .arg(TestEnvironment::freeLoopbackPort())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round uses a fresh request object, so an outcome that depends on the order of Qt's
        // notifications has five chances to show.
        for (int round = 0; round < 5; ++round) {
            useUpdateUrl(c.url);
            RequestUpdateInfo request;
            EXPECT_EQ(request.request(), "");
        }
    }
}

TEST_F(DownloadTest, SavesACompleteAnswerAsAnExecutableFile)
{
    QByteArray body = payload(300000);
    serve("/files/setup.sh", body);
    QFile::remove(m_target);
    // An existing file of the same name makes the test show that the download replaces its
    // contents.
    ParceloraTest::writeFile(m_target.toStdString(), "an older installer of the same name");

    FileDownload download(QUrl(qs(m_nginx.url("/files/setup.sh"))), m_target);
    // The spy records every (received, total) pair, so the last pair can be checked against the
    // 300000-byte body.
    QSignalSpy progress(&download, SIGNAL(sendSigProgress(qint64, qint64)));
    ASSERT_TRUE(download.download());

    QFile file(m_target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    // The saved installer must be executable by its owner.
    EXPECT_TRUE(file.permissions() & QFile::ExeOwner);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), body.size());
    EXPECT_EQ(progress.last().at(1).toLongLong(), body.size());
}

TEST_F(DownloadTest, SavesAnAnswerOfUnknownLength)
{
    QByteArray body = payload(200000);
    // The reply has no Content-Length and ends by closing the connection; it is fetched through
    // the server's chunkedPath for this port.
    FixedReplyServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.toStdString());
    FileDownload download(QUrl(qs(m_nginx.url(UpdateServer::chunkedPath(server.port(), "/s.sh")))),
                          m_target);
    QSignalSpy progress(&download, SIGNAL(sendSigProgress(qint64, qint64)));
    ASSERT_TRUE(download.download());
    QFile file(m_target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    // Chunked: no total is known before the end.
    ASSERT_FALSE(progress.isEmpty());
    for (const QList<QVariant>& step : progress) {
        qint64 total = step.at(1).toLongLong();
        // Until the end no total is known: each step must report -1, or a total equal to the bytes
        // received.
        EXPECT_TRUE(total == -1 || total == step.at(0).toLongLong()) << total;
    }
}

TEST_F(DownloadTest, SavesNothingButACompleteOkAnswer)
{
    serve("/files/setup.sh", payload(1000));
    // Answers no ordinary server gives: a body cut short of its length, and a
    // range nobody asked for.
    FixedReplyServer truncated("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Length: 5000\r\nConnection: close\r\n\r\n" +
                               payload(1000).toStdString());
    // Without a length the body ends where the connection does, which is
    // also where a cut ends it.
    FixedReplyServer noLength("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Connection: close\r\n\r\n" +
                              payload(1000).toStdString());
    serve("/files/empty.sh", "");
    FixedReplyServer partial("HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n"
                             "Content-Range: bytes 0-9/1000\r\nConnection: close\r\n\r\n" +
                             payload(10).toStdString());
    struct Case
    {
        const char* what;
        QString url;
    };
    // None of these answers is a complete 200 with a body: a 404, a 500, a redirect, a 206, a body
    // short of its stated length, a body with no length, an empty body and a refused connection.
    // Each must fail and leave no file.
    const std::vector<Case> cases = {
        {"not found", qs(m_nginx.url("/files/missing.sh"))},
        {"server error", qs(m_nginx.url("/status500.xml"))},
        {"redirect", qs(m_nginx.url("/redirect/setup.sh"))},
        {"partial content", qs(partial.url("/setup.sh"))},
        {"body cut short", qs(truncated.url("/setup.sh"))},
        {"no length", qs(noLength.url("/setup.sh"))},
        {"empty body", qs(m_nginx.url("/files/empty.sh"))},
        {"nobody listening",
         QStringLiteral("http://127.0.0.1:%1/setup.sh").arg(TestEnvironment::freeLoopbackPort())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the target first means a file found after the call could only have come from
        // this download.
        QFile::remove(m_target);
        FileDownload download{QUrl(c.url), m_target};
        EXPECT_FALSE(download.download());
        EXPECT_FALSE(QFile::exists(m_target));
    }

    SCOPED_TRACE("an existing installer is left alone by a failed download");
    // An installer already in place must survive a failed download byte for byte.
    ParceloraTest::writeFile(m_target.toStdString(), "kept");
    FileDownload download{QUrl(qs(truncated.url("/setup.sh"))), m_target};
    EXPECT_FALSE(download.download());
    EXPECT_EQ(ParceloraTest::readFile(m_target.toStdString()), "kept");
}

TEST_F(DownloadTest, ADownloadThatNeverEndsIsGivenUpInTime)
{
    // A body that keeps well above the stall rule and far from the size
    // bound until the time limit, shortened, passes. Should the download go
    // on regardless, the body stops by itself and nobody hung up.
    UpdaterDelays::setDivisor(500);
    // One 256 KiB block per 40 ms stays well above the stall rule while staying far from the size
    // bound before the shortened limit.
    EndlessServer body({}, std::chrono::milliseconds(40));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A backstop: if the download never gives up, the body is stopped at 150 MiB, and no
        // hang-up is counted.
        if (body.bytesSent() > 150 * 1024 * 1024)
            body.stop();
    });
    watch.start(5);
    FileDownload download(QUrl(QStringLiteral("http://127.0.0.1:%1/setup.sh").arg(body.port())),
                          m_target);
    EXPECT_FALSE(download.download());
    // A hang-up counts only when the client closes while the body is still flowing, so this shows
    // that the updater itself gave up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return body.hangUps() > 0; },
                                static_cast<int>(ParceloraTest::TestDelays::Deadline.count())))
        << "the updater hung up";
    EXPECT_FALSE(QFile::exists(m_target));
}

TEST_F(DownloadTest, FailsWhenTheTargetCannotBeWritten)
{
    serve("/files/setup.sh", payload(10));
    // A folder cannot be opened as the output file, so the download must fail.
    QString folderAsTarget = qs(TestEnvironment::makeTempDir("target"));
    FileDownload download(QUrl(qs(m_nginx.url("/files/setup.sh"))), folderAsTarget);
    EXPECT_FALSE(download.download());
}

} // namespace
