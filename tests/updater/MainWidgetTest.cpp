// The updater's window from start to end: document, download, installer.
#include "MainWidget.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "UpdateServer.h"
#include "UpdaterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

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

    UpdateServer m_nginx{UpdateServer::Scheme::Https};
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
        EXPECT_TRUE(installerRun().isEmpty());
        QDir install(installFolder());
        EXPECT_TRUE(install.entryList(QDir::Files).isEmpty()) << "nothing saved";
    }
    EXPECT_EQ(plain.accessLog(), "") << "nothing was fetched over plain http";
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
