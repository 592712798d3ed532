// The updater's window from start to end: document, download, installer.
#include "MainWidget.h"
#include "FixedReplyServer.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "UpdateServer.h"
#include "UpdaterDelays.h"
#include "UpdaterTestSupport.h"

#include <platform/InstanceLock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

using namespace Updater;
using namespace UpdaterTest;
using ::testing::ElementsAre;

namespace {

// The widget works on the event loop, which QTest::qWaitFor keeps turning.
constexpr int deadlineMs = static_cast<int>(ParceloraTest::TestDelays::Deadline.count());

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

class MainWidgetTest : public UpdaterFixture
{
protected:
    void SetUp() override
    {
        UpdaterFixture::SetUp();
        QDir(installFolder()).removeRecursively();
        serve("/files/setup.sh", installerScript());
        useUpdateUrl(qs(m_nginx.url("/version.php")));
        // The test server's certificate is trusted like a real one; nothing
        // else about the verification changes.
        QSslConfiguration trusting = original();
        trusting.setCaCertificates(trusting.caCertificates() +
                                   QSslCertificate::fromPath(qs(m_nginx.caFile())));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(original());
        UpdaterFixture::TearDown();
    }

    static const QSslConfiguration& original()
    {
        static const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        return saved;
    }

    void serve(const std::string& path, const QByteArray& bytes)
    {
        ParceloraTest::writeFile(m_nginx.www() + path, bytes.toStdString());
    }

    void serveDocument(const QString& location)
    {
        serve("/version.php", updateDocument(location).toUtf8());
    }

    static QProgressBar* progressBar(MainWidget& widget)
    {
        return widget.findChild<QProgressBar*>();
    }

    // The installer's first half with no length, then the connection ends:
    // to the client it looks no different from a whole body.
    static std::string cutReply()
    {
        const QByteArray installer = installerScript();
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
               "Connection: close\r\n\r\n" +
               installer.left(installer.size() / 2).toStdString();
    }

    // The installer padded to 4 KiB, so that most of it drips.
    static QByteArray paddedInstaller()
    {
        QByteArray bytes = installerScript();
        while (bytes.size() < 4096)
            bytes += "# padding\n";
        return bytes;
    }

    ParceloraTest::FixedReplyServer m_cut{cutReply()};
    UpdateServer m_nginx{UpdateServer::Scheme::Https, m_cut.url("")};
};

TEST_F(MainWidgetTest, ShowsTheWindowThenInstallsAndCloses)
{
    serveDocument(qs(m_nginx.url("/files/setup.sh")));
    MainWidget widget;
    EXPECT_EQ(widget.windowTitle(), "Update Parcelora");
    EXPECT_EQ(widget.minimumSize(), QSize(414, 102));
    ASSERT_TRUE(progressBar(widget));
    EXPECT_EQ(progressBar(widget)->maximum(), 100);
    EXPECT_FALSE(progressBar(widget)->isTextVisible());
    widget.show();
    EXPECT_TRUE(installerRun().isEmpty()) << "the work starts after the window is up";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
    QString installed = installFolder() + "/setup.sh";
    EXPECT_THAT(installerRun(), ElementsAre(installed, "/SILENT"));
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(progressBar(widget)->value(), 100);
    EXPECT_EQ(widget.windowTitle(), "100 %");
}

TEST_F(MainWidgetTest, HostileNamesStayInTheInstallFolder)
{
    // The server's "../" parts are resolved by the URL, never by the file
    // system: the saved file lands in the install folder.
    serve("/files/x", installerScript());
    serveDocument(qs(m_nginx.url("/other/../files/x")));
    MainWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
    EXPECT_THAT(installerRun(), ElementsAre(installFolder() + "/x", "/SILENT"));
    EXPECT_FALSE(QFile::exists(QFileInfo(installFolder()).path() + "/x"));
}

TEST_F(MainWidgetTest, FailuresShowTheErrorBox)
{
    UpdateServer plain;
    UpdateServer untrusted{UpdateServer::Scheme::Https};
    const auto offerInstallerOf = [&](const UpdateServer& other) {
        ParceloraTest::writeFile(other.www() + "/files/setup.sh", installerScript().toStdString());
        serveDocument(qs(other.url("/files/setup.sh")));
    };
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool windowStays;
    };
    const std::vector<Case> cases = {
        {"no document", [&] { useUpdateUrl(qs(m_nginx.url("/missing.php"))); }, true},
        {"document on an error page", [&] { useUpdateUrl(qs(m_nginx.url("/status500.xml"))); },
         true},
        {"document without Location", [&] { serve("/version.php", "<Update/>"); }, true},
        {"location without a file name", [&] { serveDocument(qs(m_nginx.url("/files/"))); }, true},
        {"location naming the parent folder", [&] { serveDocument(qs(m_nginx.url("/files/.."))); },
         true},
        {"installer not found", [&] { serveDocument(qs(m_nginx.url("/files/gone.sh"))); }, false},
        {"installer behind a redirect",
         [&] { serveDocument(qs(m_nginx.url("/redirect/setup.sh"))); }, false},
        // The installer is run as it arrives: only a verified server may
        // hand it over.
        {"installer over plain http", [&] { offerInstallerOf(plain); }, true},
        {"installer from an untrusted server", [&] { offerInstallerOf(untrusted); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        MessageBoxWatcher watcher;
        MainWidget widget;
        widget.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.answered() > 0; }, deadlineMs));
        EXPECT_EQ(watcher.answered(), 1);
        EXPECT_EQ(watcher.title(), "Update error");
        EXPECT_EQ(watcher.text(), "Update error");
        EXPECT_EQ(widget.isVisible(), c.windowStays);
        EXPECT_NE(widget.windowTitle(), "100 %") << "no installer was received";
        EXPECT_TRUE(installerRun().isEmpty());
        QDir install(installFolder());
        EXPECT_TRUE(install.entryList(QDir::Files).isEmpty()) << "nothing saved";
    }
    EXPECT_EQ(plain.accessLog(), "") << "nothing was fetched over plain http";
}

TEST_F(MainWidgetTest, RunsOnlyAnInstallerReceivedWholeThatStarts)
{
    struct Case
    {
        const char* what;
        std::string path;
        QByteArray served;
        // Shortens the stall limit along with every other delay.
        int divisor;
        bool whole;
        bool run;
    };
    const std::vector<Case> cases = {
        {"honest", "/files/setup.sh", installerScript(), 1, true, true},
        {"no length and a cut", "/raw/setup.sh", {}, 1, false, false},
        {"empty body", "/files/empty.sh", "", 1, false, false},
        {"cannot be started", "/files/broken.sh", "no program, and no script either\n", 1, true,
         false},
        {"a drip of one byte a second", "/drip/setup.sh", paddedInstaller(), 1000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        UpdaterDelays::setDivisor(c.divisor);
        if (!c.served.isNull())
            serve(c.path, c.served);
        serveDocument(qs(m_nginx.url(c.path)));
        const QString saved = installFolder() + "/" + QFileInfo(qs(c.path)).fileName();
        MessageBoxWatcher watcher;
        MainWidget widget;
        widget.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.answered() > 0 || !widget.isVisible(); },
                                    deadlineMs));
        if (c.run) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
            EXPECT_THAT(installerRun(), ElementsAre(saved, "/SILENT"));
            EXPECT_EQ(ParceloraTest::readFile(saved.toStdString()), c.served.toStdString())
                << "byte-identical";
            EXPECT_EQ(watcher.answered(), 0);
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.answered() > 0; }, deadlineMs));
        EXPECT_EQ(watcher.title(), "Update error");
        EXPECT_EQ(watcher.text(), "Update error");
        if (!c.whole) {
            EXPECT_NE(widget.windowTitle(), "100 %") << "no end was reached";
        }
        EXPECT_FALSE(widget.isVisible());
        EXPECT_TRUE(installerRun().isEmpty());
        EXPECT_TRUE(QDir(installFolder()).entryList(QDir::Files).isEmpty()) << "nothing kept";
    }
}

TEST_F(MainWidgetTest, TheInstallerWaitsForTheProgramToEnd)
{
    // The program still runs when the download is done: the installer
    // starts only once it has let go of its instance lock.
    serveDocument(qs(m_nginx.url("/files/setup.sh")));
    Platform::InstanceLock program(QStringLiteral("parcelora"));
    ASSERT_TRUE(program.tryLock());
    MainWidget widget;
    bool released = false;
    // Looks from inside the updater's own waits, where the test's loop does
    // not run.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!released && progressBar(widget)->maximum() == 0 &&
            QFile::exists(installFolder() + "/setup.sh")) {
            EXPECT_TRUE(installerRun().isEmpty());
            program.unlock();
            released = true;
        }
    });
    watch.start(5);
    widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
    EXPECT_TRUE(released) << "the installer started while the program ran";
    EXPECT_THAT(installerRun(), ElementsAre(installFolder() + "/setup.sh", "/SILENT"));
}

TEST_F(MainWidgetTest, ProgressShowsThePercentageOrThatItIsUnknown)
{
    MainWidget widget;
    QProgressBar* bar = progressBar(widget);
    ASSERT_TRUE(bar);

    widget.recvSigProgress(512, 1024);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(widget.windowTitle(), "50 %");

    widget.recvSigProgress(1, 3);
    EXPECT_EQ(bar->value(), 33);
    EXPECT_EQ(widget.windowTitle(), "33 %");

    // Unknown length: a busy bar, the title as it was.
    for (qint64 total : {qint64(-1), qint64(0)}) {
        widget.recvSigProgress(700, total);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 0);
        EXPECT_EQ(widget.windowTitle(), "33 %");
    }

    widget.recvSigProgress(2048, 1024);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(widget.windowTitle(), "100 %");
}

} // namespace
