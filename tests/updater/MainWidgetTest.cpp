// The updater's window from start to end: document, download, installer.
#include "MainWidget.h"
#include "ChildProcess.h"
#include "EndlessServer.h"
#include "FileDownload.h"
#include "FixedReplyServer.h"
#include "ScopedEnv.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "UpdateServer.h"
#include "UpdaterDelays.h"
#include "UpdaterTestSupport.h"

#include <platform/InstanceLock.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>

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

// The opens and closes of watched files in the order the kernel saw them,
// read after the fact: "<name> open", "<name> close".
class FileEvents
{
public:
    FileEvents() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FileEvents() { ::close(m_fd); }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    void watch(const QString& path, const QString& name)
    {
        const int wd =
            ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
        EXPECT_GE(wd, 0) << path.toStdString();
        m_names[wd] = name;
    }

    QStringList read()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof(buffer));
            if (got <= 0)
                return m_seen;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & (IN_OPEN | IN_CLOSE))
                    m_seen << m_names[event->wd] + (event->mask & IN_OPEN
                                                        ? QStringLiteral(" open")
                                                        : QStringLiteral(" close"));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    std::map<int, QString> m_names;
    QStringList m_seen;
};

// A value of this process's /proc status in KiB ("VmRSS:", "VmHWM:").
long statusKiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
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

    // The first half of body with no length, then the connection ends: to
    // the client it looks no different from a whole body.
    static std::string cutReply(const QByteArray& body, const std::string& headers = {})
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + headers +
               "Connection: close\r\n\r\n" + body.left(body.size() / 2).toStdString();
    }

    // The installer padded to at least size bytes.
    static QByteArray paddedInstaller(int size)
    {
        QByteArray bytes = installerScript();
        for (int line = 0; bytes.size() < size; ++line)
            bytes += "# padding " + QByteArray::number(line) + "\n";
        return bytes;
    }

    static QByteArray gzipped(const QByteArray& bytes)
    {
        const std::string path = ParceloraTest::TestEnvironment::makeTempDir("gzip") + "/file";
        ParceloraTest::writeFile(path, bytes.toStdString());
        const auto packed = ParceloraTest::ChildProcess::run("gzip", {"-c", "-n", path});
        EXPECT_EQ(packed.exitCode, 0);
        return QByteArray::fromStdString(packed.out);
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
    // Far below what the endless bodies bring, far above what the updater
    // needs besides.
    constexpr long GrowthBoundKiB = 64 * 1024;
    UpdateServer plain;
    UpdateServer plainDocument;
    UpdateServer untrusted{UpdateServer::Scheme::Https};
    // An update document that would be followed, were it read whole.
    ParceloraTest::FixedReplyServer large(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" +
        updateDocument(qs(m_nginx.url("/files/setup.sh"))).toStdString() +
        std::string(2 * 1024 * 1024, ' '));
    ParceloraTest::FixedReplyServer silent("",
                                           ParceloraTest::FixedReplyServer::Hold::UntilReleased);
    EndlessServer endless;
    EndlessServer huge("Content-Length: 3221225472\r\n");
    // The document's time limit, shortened.
    const auto fetchDocument = [&](const std::string& url) {
        UpdaterDelays::setDivisor(10);
        useUpdateUrl(qs(url));
    };
    const auto offerInstallerOf = [&](const UpdateServer& other) {
        ParceloraTest::writeFile(other.www() + "/files/setup.sh", installerScript().toStdString());
        serveDocument(qs(other.url("/files/setup.sh")));
    };
    const auto offerBodyOf = [&](const EndlessServer& server) {
        serveDocument(qs(m_nginx.url(UpdateServer::chunkedPath(server.port(), "/setup.sh"))));
    };
    // Every failure ends the updater once its box is answered.
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        QString text = "Update error";
        // Ended should the updater keep it whole.
        EndlessServer* body = nullptr;
    };
    const std::vector<Case> cases = {
        {"no document", [&] { useUpdateUrl(qs(m_nginx.url("/missing.php"))); }},
        {"document on an error page", [&] { useUpdateUrl(qs(m_nginx.url("/status500.xml"))); }},
        {"document without Location", [&] { serve("/version.php", "<Update/>"); }},
        {"document above 1 MiB, chunked",
         [&] { fetchDocument(m_nginx.url(UpdateServer::chunkedPath(large.port(), "/v.php"))); }},
        {"document above 1 MiB without a length",
         [&] { fetchDocument(m_nginx.url(UpdateServer::rawPath(large.port(), "/v.php"))); }},
        {"document that never comes", [&] { fetchDocument(silent.url("/version.php")); }},
        {"location without a file name", [&] { serveDocument(qs(m_nginx.url("/files/"))); }},
        {"location naming the parent folder", [&] { serveDocument(qs(m_nginx.url("/files/.."))); }},
        {"file name too long to be saved",
         [&] { serveDocument(qs(m_nginx.url("/files/" + std::string(256, 'a')))); }},
        {"installer not found", [&] { serveDocument(qs(m_nginx.url("/files/gone.sh"))); }},
        {"installer behind a redirect",
         [&] { serveDocument(qs(m_nginx.url("/redirect/setup.sh"))); }},
        // The installer is run as it arrives: only a verified server may
        // hand it over.
        {"installer over plain http", [&] { offerInstallerOf(plain); }},
        {"installer from an untrusted server", [&] { offerInstallerOf(untrusted); }},
        // Anyone on the path of a plain http document could name a program
        // of their own on a server of their own.
        {"a plain http document naming another host",
         [&] {
             ParceloraTest::writeFile(
                 plainDocument.www() + "/version.php",
                 updateDocument(qs(m_nginx.url("/files/setup.sh"))).toStdString());
             useUpdateUrl(
                 QStringLiteral("http://localhost:%1/version.php").arg(plainDocument.port()));
         },
         "The update information came over an unprotected connection and names an installer on "
         "another server. Nothing was downloaded."},
        {"an endless installer", [&] { offerBodyOf(endless); }, "Update error", &endless},
        {"an installer of 3 GB", [&] { offerBodyOf(huge); }, "Update error", &huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        MessageBoxWatcher watcher;
        MainWidget widget;
        // The peak is counted from here.
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
            reset.close();
            ASSERT_TRUE(reset) << "the peak resident size cannot be reset";
        }
        const long idle = statusKiB("VmHWM:");
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (c.body && statusKiB("VmHWM:") - idle > GrowthBoundKiB)
                c.body->stop();
        });
        watch.start(5);
        // The loop the updater's main() runs: the updater ends, and lets go of
        // its lock, when the loop does.
        QTimer hung;
        hung.setSingleShot(true);
        QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        hung.start(deadlineMs);
        widget.show();
        EXPECT_EQ(QApplication::exec(), 0) << "the updater did not end";
        EXPECT_LT(statusKiB("VmHWM:") - idle, GrowthBoundKiB) << "KiB above the idle size";
        EXPECT_EQ(watcher.answered(), 1);
        EXPECT_EQ(watcher.title(), "Update error");
        EXPECT_EQ(watcher.text(), c.text);
        EXPECT_FALSE(widget.isVisible());
        EXPECT_NE(widget.windowTitle(), "100 %") << "no installer was received";
        EXPECT_TRUE(installerRun().isEmpty());
        QDir install(installFolder());
        EXPECT_TRUE(install.entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing saved";
    }
    EXPECT_EQ(plain.accessLog(), "") << "nothing was fetched over plain http";
    EXPECT_TRUE(silent.waitForHangUps(1)) << "the document was given up";
    EXPECT_GT(endless.bytesSent(), FileDownload::MaxInstallerBytes) << "the body came to the bound";
    EXPECT_EQ(m_nginx.accessLog().find("/files/setup.sh"), std::string::npos)
        << "nothing was fetched from the host the plain document named";
}

TEST_F(MainWidgetTest, ALinkAtTheInstallersNameIsReplacedNotFollowed)
{
    // Planted by someone who may write to the install folder: the download
    // neither writes to the link's target nor runs it.
    serveDocument(qs(m_nginx.url("/files/setup.sh")));
    const std::string target =
        ParceloraTest::TestEnvironment::makeTempDir("planted") + "/elsewhere.sh";
    const std::string planted = "#!/bin/sh\necho planted\n";
    ParceloraTest::writeFile(target, planted);
    const QString installed = installFolder() + "/setup.sh";
    ASSERT_TRUE(QDir().mkpath(installFolder()));
    ASSERT_TRUE(QFile::link(qs(target), installed));
    MainWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
    EXPECT_THAT(installerRun(), ElementsAre(installed, "/SILENT"));
    EXPECT_EQ(ParceloraTest::readFile(target), planted);
    EXPECT_FALSE(QFileInfo(qs(target)).permissions() & QFile::ExeOwner);
    EXPECT_FALSE(QFileInfo(installed).isSymLink());
    EXPECT_EQ(ParceloraTest::readFile(installed.toStdString()), installerScript().toStdString());
}

TEST_F(MainWidgetTest, ClosingTheWindowEndsTheUpdate)
{
    // The user no longer wants the update: the download ends at once, with
    // no box, and nothing is kept or run.
    EndlessServer endless;
    serveDocument(qs(m_nginx.url(UpdateServer::chunkedPath(endless.port(), "/setup.sh"))));
    MessageBoxWatcher watcher;
    MainWidget widget;
    EXPECT_TRUE(widget.windowFlags() & Qt::WindowCloseButtonHint);
    bool closed = false;
    // Closes from inside the download's own wait, once the body flows; ends
    // the body should the download go on regardless.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!closed && endless.bytesSent() > 0) {
            closed = true;
            widget.close();
        }
        if (endless.bytesSent() > 64 * 1024 * 1024)
            endless.stop();
    });
    watch.start(5);
    widget.show();
    const auto keptFiles = [&] {
        return QDir(installFolder()).entryList(QDir::Files | QDir::Hidden);
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return watcher.answered() > 0 || !installerRun().isEmpty() ||
                   (endless.hangUps() > 0 && keptFiles().isEmpty());
        },
        deadlineMs));
    EXPECT_EQ(watcher.answered(), 0);
    EXPECT_TRUE(installerRun().isEmpty());
    EXPECT_EQ(endless.hangUps(), 1);
}

TEST_F(MainWidgetTest, WithoutAFolderForTheLocksNothingIsInstalled)
{
    // No runtime folder, and the fallback's name taken by someone else:
    // whether the program still runs cannot be known.
    const std::string temp = ParceloraTest::TestEnvironment::makeTempDir("tmp");
    ParceloraTest::writeFile(temp + "/parcelora-" + std::to_string(::geteuid()), "");
    ParceloraTest::ScopedEnv noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
    ParceloraTest::ScopedEnv takenFallback("TMPDIR", temp);
    serveDocument(qs(m_nginx.url("/files/setup.sh")));
    MessageBoxWatcher watcher;
    MainWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.answered() > 0 || !installerRun().isEmpty(); },
                                deadlineMs));
    EXPECT_EQ(watcher.title(), "Update error");
    EXPECT_EQ(watcher.text(),
              "Parcelora cannot tell whether it or another update is running: this user has no "
              "private folder for its locks (XDG_RUNTIME_DIR). Nothing was installed.");
    EXPECT_TRUE(installerRun().isEmpty());
    EXPECT_FALSE(QFile::exists(installFolder() + "/setup.sh")) << "nothing kept";
}

TEST_F(MainWidgetTest, RunsOnlyAnInstallerReceivedWholeThatStarts)
{
    const QByteArray large = paddedInstaller(200000);
    ParceloraTest::FixedReplyServer cut(cutReply(installerScript()));
    // Qt cannot tell a compressed stream cut short once the chunks end well.
    ParceloraTest::FixedReplyServer gzipCut(cutReply(gzipped(large), "Content-Encoding: gzip\r\n"));
    struct Case
    {
        const char* what;
        std::string path;
        QByteArray served;
        // Shortens the stall limit along with every other delay.
        int divisor;
        bool saved;
        bool run;
        std::function<void()> arrange = {};
    };
    const std::vector<Case> cases = {
        {"honest", "/files/setup.sh", installerScript(), 1, true, true},
        {"no length and a cut", UpdateServer::rawPath(cut.port(), "/setup.sh"), QByteArray(), 1,
         false, false},
        {"compressed, cut, with a proper chunked end",
         UpdateServer::chunkedPath(gzipCut.port(), "/setup.sh"), QByteArray(), 1, false, false},
        {"compressed by an honest server, with its length", "/gz/setup.sh", large, 1, true, true,
         [&] { serve("/gz/setup.sh.gz", gzipped(large)); }},
        {"empty body", "/files/empty.sh", "", 1, false, false},
        {"cannot be saved", "/files/setup.sh", installerScript(), 1, false, false,
         [&] { QDir().mkpath(installFolder() + "/setup.sh"); }},
        {"cannot be started", "/files/broken.sh", "no program, and no script either\n", 1, true,
         false},
        {"a drip of one byte a second", "/drip/setup.sh", paddedInstaller(4096), 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        UpdaterDelays::setDivisor(c.divisor);
        if (!c.served.isNull())
            serve(c.path, c.served);
        if (c.arrange)
            c.arrange();
        serveDocument(qs(m_nginx.url(c.path)));
        const QString saved = installFolder() + "/" + QFileInfo(qs(c.path)).fileName();
        Platform::InstanceLock updaterLock(QStringLiteral("zuvo_updt"));
        ASSERT_TRUE(updaterLock.tryLock());
        MessageBoxWatcher watcher;
        // The box that ends the update may wait long for its answer: the
        // program and a later update start meanwhile.
        QStringList heldUnderTheBox;
        watcher.answerWith([&] {
            for (const char* name : {"parcelora", "zuvo_updt"}) {
                Platform::InstanceLock other(QString::fromLatin1(name));
                if (!other.tryLock())
                    heldUnderTheBox << name;
            }
            return QMessageBox::Ok;
        });
        MainWidget widget(&updaterLock);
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
        EXPECT_TRUE(heldUnderTheBox.isEmpty()) << heldUnderTheBox.join(", ").toStdString();
        if (!c.saved) {
            EXPECT_NE(widget.windowTitle(), "100 %") << "nothing was saved";
        }
        EXPECT_FALSE(widget.isVisible());
        EXPECT_TRUE(installerRun().isEmpty());
        EXPECT_TRUE(QDir(installFolder()).entryList(QDir::Files).isEmpty()) << "nothing kept";
    }
}

TEST_F(MainWidgetTest, TheInstallerWaitsForTheProgramToEnd)
{
    // The program still runs when the download is done: the installer
    // starts only once it has let go of its instance lock, and never beside
    // a program that keeps running. The box that says so lets the user close
    // it and go on, and goes on by itself should the program end while nobody
    // answers it (a later update accepted in the program closes it).
    enum class Program
    {
        Ends,
        KeepsRunning,
        EndsBeforeRetry,
        EndsWithTheBoxLeftOpen,
    };
    struct Case
    {
        const char* what;
        Program program;
        bool installs;
    };
    const std::vector<Case> cases = {
        {"the program ends", Program::Ends, true},
        {"the program keeps running, the user cancels", Program::KeepsRunning, false},
        {"the user closes the program and retries", Program::EndsBeforeRetry, true},
        {"the program ends while the box waits unanswered", Program::EndsWithTheBoxLeftOpen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        serveDocument(qs(m_nginx.url("/files/setup.sh")));
        Platform::InstanceLock program(QStringLiteral("parcelora"));
        ASSERT_TRUE(program.tryLock());
        // From the program's end on: the installer starts before the updater
        // lets go of the lock it took, so no program started meanwhile runs
        // beside it.
        FileEvents events;
        const QString installer = installFolder() + "/setup.sh";
        const auto endProgram = [&] {
            events.watch(program.filePath(), "lock");
            events.watch(installer, "installer");
            program.unlock();
        };
        MessageBoxWatcher watcher;
        watcher.answerWith([&] {
            EXPECT_TRUE(installerRun().isEmpty());
            switch (c.program) {
            case Program::EndsBeforeRetry:
                endProgram();
                return QMessageBox::Retry;
            case Program::EndsWithTheBoxLeftOpen:
                endProgram();
                return QMessageBox::NoButton;
            default:
                return QMessageBox::Cancel;
            }
        });
        MainWidget widget;
        bool waiting = false;
        // Looks from inside the updater's own waits, where the test's loop
        // does not run.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!waiting && progressBar(widget)->maximum() == 0 &&
                QFile::exists(installFolder() + "/setup.sh")) {
                EXPECT_TRUE(installerRun().isEmpty());
                waiting = true;
                // Or the wait's limit, shortened, passes.
                if (c.program == Program::Ends)
                    endProgram();
                else
                    UpdaterDelays::setDivisor(1000);
            }
        });
        watch.start(5);
        // A box that stays open would keep the test in its loop for good.
        QTimer hung;
        hung.setSingleShot(true);
        QObject::connect(&hung, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Cancel);
        });
        hung.start(deadlineMs);
        widget.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return c.installs ? !installerRun().isEmpty()
                                  : watcher.answered() > 0 && !widget.isVisible();
            },
            deadlineMs));
        EXPECT_TRUE(waiting) << "the installer started while the program ran";
        EXPECT_EQ(watcher.answered(), c.program == Program::Ends ? 0 : 1);
        if (c.program != Program::Ends) {
            EXPECT_EQ(watcher.title(), "Update Parcelora");
            EXPECT_EQ(watcher.text(),
                      "Parcelora is still running. Close it, then choose Retry to install the "
                      "update.");
        }
        if (c.installs) {
            EXPECT_THAT(installerRun(), ElementsAre(installer, "/SILENT"));
            // The test's own close of the lock comes first.
            const QStringList seen = events.read();
            const QStringList taken = seen.mid(seen.indexOf("lock open"));
            const int started = taken.indexOf("installer open");
            const int released = taken.indexOf("lock close");
            EXPECT_TRUE(!taken.isEmpty() && started != -1 && started < released)
                << seen.join(", ").toStdString();
            continue;
        }
        EXPECT_FALSE(widget.isVisible());
        EXPECT_TRUE(installerRun().isEmpty());
        EXPECT_FALSE(QFile::exists(installFolder() + "/setup.sh")) << "nothing kept";
    }
}

TEST_F(MainWidgetTest, ASecondUpdaterEndsQuietly)
{
    // The document comes over plain http so that its request shows in the
    // log; what it names is not needed.
    UpdateServer plain;
    ParceloraTest::writeFile(plain.www() + "/version.php",
                             updateDocument(qs(m_nginx.url("/files/setup.sh"))).toStdString());
    useUpdateUrl(qs(plain.url("/version.php")));
    const std::string updater =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_updt")).toStdString();
    const ParceloraTest::ChildProcess::Env env = {{"QT_QPA_PLATFORM", "offscreen"}};
    Platform::InstanceLock first(QStringLiteral("zuvo_updt"));
    ASSERT_TRUE(first.tryLock());
    {
        ParceloraTest::ChildProcess second(updater, {}, env);
        EXPECT_EQ(second.waitForExit(), 0);
    }
    EXPECT_EQ(plain.accessLog(), "");
    EXPECT_TRUE(installerRun().isEmpty());

    first.unlock();
    ParceloraTest::ChildProcess alone(updater, {}, env);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return plain.accessLog().find("/version.php") != std::string::npos; }, deadlineMs))
        << "an updater on its own goes ahead";
}

TEST_F(MainWidgetTest, AnUpdaterThatGaveUpHoldsNoLaterUpdateBack)
{
    // The first updater's box is never answered: it sits behind other
    // windows, or the user is away. An update accepted later still installs.
    // The document comes over plain http so that its requests show in the
    // log.
    UpdateServer plain;
    const auto documentRequests = [&] {
        const std::string log = plain.accessLog();
        int count = 0;
        for (auto at = log.find("/version.php"); at != std::string::npos;
             at = log.find("/version.php", at + 1))
            ++count;
        return count;
    };
    const QByteArray offer = updateDocument(qs(m_nginx.url("/files/setup.sh"))).toUtf8();
    const std::string updater =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_updt")).toStdString();
    struct Case
    {
        const char* what;
        QByteArray firstDocument;
    };
    const std::vector<Case> cases = {
        {"a document without Location", "<Update/>"},
        // The updater, a process of its own, does not trust the test's
        // server.
        {"an installer from an untrusted server", offer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        useUpdateUrl(qs(plain.url("/version.php")));
        ParceloraTest::writeFile(plain.www() + "/version.php", c.firstDocument.toStdString());
        const int asked = documentRequests();
        ParceloraTest::ChildProcess first(updater, {}, {{"QT_QPA_PLATFORM", "offscreen"}});
        // It holds its lock from before it asks for the document.
        ASSERT_TRUE(QTest::qWaitFor([&] { return documentRequests() > asked; }, deadlineMs))
            << first.stderrText();
        // The later updater goes ahead only with the lock, as its start has it.
        Platform::InstanceLock lock(QStringLiteral("zuvo_updt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return lock.tryLock(); }, deadlineMs))
            << "the updater with its box open holds the update back";
        ParceloraTest::writeFile(plain.www() + "/version.php", offer.toStdString());
        MainWidget later(&lock);
        later.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
        EXPECT_THAT(installerRun(), ElementsAre(installFolder() + "/setup.sh", "/SILENT"));
        EXPECT_FALSE(first.waitForExit(std::chrono::milliseconds(0)).has_value())
            << "the first box was left open";
    }
}

TEST_F(MainWidgetTest, TheUpdaterLivesUntilItsInstallerHasEnded)
{
    // The updater's own lock, taken for the life of the process, covers the
    // install: an updater started while the installer runs leaves the update
    // to it rather than installing it again.
    const QByteArray gate = QFile::encodeName(recordPath() + ".gate");
    const QString ended = recordPath() + ".ended";
    serve("/files/setup.sh", installerScript() + "while [ ! -e '" + gate +
                                 "' ]; do sleep 0.05; done\ntouch '" + QFile::encodeName(ended) +
                                 "'\n");
    serveDocument(qs(m_nginx.url("/files/setup.sh")));
    auto widget = std::make_unique<MainWidget>();
    widget->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRun().isEmpty(); }, deadlineMs));
    EXPECT_FALSE(widget->isVisible());
    ParceloraTest::writeFile(gate.toStdString(), "");
    widget.reset();
    EXPECT_TRUE(QFile::exists(ended));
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
