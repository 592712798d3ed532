// What the updater reads before it goes to the network: its configuration,
// the update document, the installer's file name and folder, its delay.
#include "GlobalConfig.h"
#include "InstallerFile.h"
#include "MainWidget.h"
#include "TestEnvironment.h"
#include "UpdateDocument.h"
#include "UpdaterDelays.h"
#include "UpdaterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>
#include <QUrl>

#include <sys/stat.h>

// Outside any namespace, where the resource's own functions are.
static void initCatalogues()
{
    // Registers the catalogues compiled into the test, so that the paths under ":/resource/lang"
    // resolve. The translation case calls it before its first load.
    Q_INIT_RESOURCE(parcelora_catalogues);
}

using namespace Updater;
using namespace UpdaterTest;
using ParceloraTest::TestEnvironment;

namespace {

// An empty subclass gives these cases their own suite name, while each case still runs
// UpdaterFixture's SetUp and TearDown.
class UpdaterSettingsTest : public UpdaterFixture
{
};

// Turns the std::string paths that TestEnvironment returns into QString.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

TEST_F(UpdaterSettingsTest, UpdateUrlComesFromTheMainProgramsConfigFile)
{
    // The fixture has deleted both the configuration and its file, so this is the built-in value,
    // which holds with no file at all.
    EXPECT_EQ(GlobalConfig::instance()->updateUrl(),
              "https://update.parcelora.example/desktop/windows/version.php")
        << "before load";

    QString configFolder = QFileInfo(GlobalConfig::configFilePath()).path();
    // With the whole folder gone, load has to make it again; the stat below fails unless it did.
    QDir(configFolder).removeRecursively();
    GlobalConfig::instance()->load();
    EXPECT_EQ(GlobalConfig::instance()->updateUrl(),
              "https://update.parcelora.example/desktop/windows/version.php");
    // The end of the folder path comes from the organization and application names that
    // UpdaterFixture::SetUp sets.
    EXPECT_TRUE(configFolder.endsWith("/Tolquin/Parcelora/config")) << configFolder.toStdString();
    EXPECT_TRUE(configFolder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(configFolder).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so the folder must be readable, writable
    // and searchable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    GlobalConfig::deleteInstance();
    EXPECT_FALSE(QFile::exists(GlobalConfig::configFilePath())) << "load writes nothing";

    // The query string, ampersand included, reaches updateUrl unchanged after being read back from
    // the file that useUpdateUrl writes.
    useUpdateUrl("http://127.0.0.1:9/check.php?channel=beta&x=1");
    EXPECT_EQ(GlobalConfig::instance()->updateUrl(),
              "http://127.0.0.1:9/check.php?channel=beta&x=1");
}

TEST_F(UpdaterSettingsTest, LocationIsTheFirstLocationElement)
{
    struct Case
    {
        const char* what;
        QString body;
        QString location;
    };
    // The first Location element in document order wins, however deep it sits. The element name
    // must match in letter case. A parse error before the element gives the empty text. The text
    // stops at a child element. Entities are decoded.
    const std::vector<Case> cases = {
        {"plain", updateDocument("https://dl.example/setup.exe"), "https://dl.example/setup.exe"},
        {"nested deeper",
         "<a><b><Location>http://x/one</Location></b><Location>http://x/two</Location></a>",
         "http://x/one"},
        {"name is case-sensitive", "<a><location>http://x/l</location></a>", ""},
        {"missing", "<Update><Version>1</Version></Update>", ""},
        {"not XML", "<html><body>Not found</body>", ""},
        {"plain text", "Location: http://x/y", ""},
        {"broken before the element", "<a><b></a><Location>http://x</Location>", ""},
        {"child element: text before it", "<Location>http://x/<b>y</b></Location>", "http://x/"},
        {"entities", "<Location>http://x/?a=1&amp;b=2</Location>", "http://x/?a=1&b=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readLocation(c.body), c.location);
    }
    // readXmlElement reads other elements by name; here it reads the yes that updateDocument
    // always writes into NeedToBeUpdated.
    EXPECT_EQ(readXmlElement(updateDocument("x"), "NeedToBeUpdated"), "yes");
}

TEST_F(UpdaterSettingsTest, InstallerNameCannotLeaveTheInstallFolder)
{
    struct Case
    {
        QString location;
        QString name;
    };
    // A name longer than a file name may be could not be saved.
    const QString longest(255, QLatin1Char('a'));
    // Each of these characters takes two bytes in UTF-8. So 127 of them make 254 bytes and fit,
    // while 128 make 256 bytes, past the 255 that longest reaches with one-byte letters.
    const QString wide(128, QChar(0xE9));
    // The name is the last path segment, with any query kept and percent escapes left as they are.
    // Relative and absolute paths keep only that segment, and a bare host gives the host. The name
    // is empty for a trailing slash, a last segment of "." or "..", a climb through backslashed
    // "..", or more than 255 bytes.
    const std::vector<Case> cases = {
        {"https://dl.example/desktop/Parcelora-3.5.18.exe", "Parcelora-3.5.18.exe"},
        {"https://dl.example/" + longest, longest},
        {"https://dl.example/" + longest + "a", ""},
        {"https://dl.example/" + wide.left(127), wide.left(127)},
        {"https://dl.example/" + wide, ""},
        {"https://dl.example/get?file=setup.exe", "get?file=setup.exe"},
        {"https://dl.example/desktop/", ""},
        {"https://dl.example", "dl.example"},
        {"https://dl.example/desktop/..", ""},
        {"https://dl.example/desktop/.", ""},
        {"../x", "x"},
        {"/etc/cron.d/job", "job"},
        {"https://dl.example/..\\..\\evil.exe", ""},
        {"https://dl.example/%2E%2E", "%2E%2E"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(InstallerFile::nameFromLocation(c.location), c.name);
    }
}

TEST_F(UpdaterSettingsTest, InstallFolderIsPrivateToTheUser)
{
    // lstat makes a link report itself rather than its target. A failed call returns 01000, which
    // no value masked with 0777 can equal, so a missing path never passes as 0700.
    const auto modeOf = [](const QString& path) {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777
                                                                        : 01000u;
    };
    // The folder lives in this user's cache: what another user left in the
    // shared temporary folder under the old name is no obstacle.
    QDir(QDir::tempPath() + "/.parcelora").removeRecursively();
    // A plain file now sits where the shared folder would be, and installFolder must still
    // succeed.
    ParceloraTest::writeFile((QDir::tempPath() + "/.parcelora").toStdString(), "someone else's");
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    const QString existing = qs(TestEnvironment::makeTempDir("cache"));
    // Two levels below an existing folder are missing. installFolder has to create them, and the
    // loop below can then check each folder it made.
    const QString cache = existing + "/not/yet";
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

    QString folder = InstallerFile::installFolder();
    EXPECT_EQ(folder, cache + "/Tolquin/Parcelora/install");
    // The fixture's helper computes the same path from XDG_CACHE_HOME.
    EXPECT_EQ(folder, installFolder());
    // Every folder it had to make is owner-only.
    for (QString made = folder; made.startsWith(existing + "/"); made = QFileInfo(made).path()) {
        // Walks from the install folder up through its parents until it reaches existing, so only
        // the folders this call made are checked.
        EXPECT_EQ(modeOf(made), 0700u) << made.toStdString();
    }

    // A folder of ours that others could write to is closed again, and so
    // is the program's folder above it.
    for (const QString& opened : {folder, QFileInfo(folder).path()}) {
        // Each installFolder call checks the mode again; after the chmod the same path still comes
        // back.
        ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0777), 0);
        EXPECT_EQ(InstallerFile::installFolder(), folder);
        EXPECT_EQ(modeOf(opened), 0700u) << opened.toStdString();
    }

    // A link in its place is not followed.
    QDir(folder).removeRecursively();
    QString elsewhere = QDir::tempPath() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    // The empty string is how installFolder refuses the place.
    EXPECT_EQ(InstallerFile::installFolder(), "");
    QFile::remove(folder);
    // Puts the cache variable back, so later cases see the environment they started with.
    qputenv("XDG_CACHE_HOME", cacheBefore);
}

TEST_F(UpdaterSettingsTest, OnlyAnHttpsLocationIsTrusted)
{
    // The scheme is compared without letter case and any port is accepted. An https location with
    // no host is refused, just like a relative path or another scheme.
    const struct
    {
        const char* location;
        bool trusted;
    } cases[] = {
        {"https://dl.example/desktop/setup.exe", true},
        {"HTTPS://dl.example/setup.exe", true},
        {"https://127.0.0.1:8443/files/setup.sh", true},
        {"http://dl.example/desktop/setup.exe", false},
        {"ftp://dl.example/setup.exe", false},
        {"file:///tmp/setup.exe", false},
        {"https:///setup.exe", false},
        {"//dl.example/setup.exe", false},
        {"/files/setup.exe", false},
        {"setup.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(InstallerFile::isTrustedLocation(c.location), c.trusted);
    }
}

TEST_F(UpdaterSettingsTest, APlainDocumentNamesOnlyAnInstallerOnItsOwnHost)
{
    // A document fetched over https vouches for an installer on any host. One fetched over http
    // vouches only for an https installer on its own host, compared without letter case or port. A
    // longer host that merely starts with the same name does not count, and neither does a user
    // part before @ that makes the real host a different one.
    const struct
    {
        const char* document;
        const char* location;
        bool vouched;
    } cases[] = {
        {"https://upd.example/v.php", "https://dl.other.example/setup.exe", true},
        {"http://upd.example/v.php", "https://upd.example/files/setup.exe", true},
        {"http://UPD.Example:8080/v.php", "https://upd.example:8443/setup.exe", true},
        {"http://upd.example/v.php", "https://dl.other.example/setup.exe", false},
        {"http://upd.example/v.php", "https://upd.example.other.example/setup.exe", false},
        {"http://upd.example/v.php", "https://upd.example@other.example/setup.exe", false},
        {"ftp://upd.example/v.php", "https://dl.other.example/setup.exe", false},
        {"http://upd.example/v.php", "setup.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.location);
        EXPECT_EQ(InstallerFile::isVouchedFor(c.location, QUrl(c.document)), c.vouched);
    }
}

TEST_F(UpdaterSettingsTest, EveryTextTheUpdaterShowsIsTranslated)
{
    initCatalogues();
    const char* const sources[] = {
        "Update Parcelora",
        "Update error",
        "Parcelora cannot tell whether it or another update is running: this user has no "
        "private folder for its locks (XDG_RUNTIME_DIR). Nothing was installed.",
        "The update information came over an unprotected connection and names an installer on "
        "another server. Nothing was downloaded.",
        "Parcelora is still running. Close it, then choose Retry to install the update.",
        "Retry",
        "Cancel",
    };
    const struct
    {
        const char* catalogue;
        const char* updateError;
    } cases[] = {{"lang_ko", "업데이트 오류"}, {"lang_ja", "アップデートエラー"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogue);
        // installTranslator makes MainWidget::tr use this catalogue. Removing it at the end of
        // each round keeps only one catalogue active at a time.
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/resource/lang/%1.qm").arg(c.catalogue)));
        QCoreApplication::installTranslator(&translator);
        // One exact text pins the catalogue to its language. The loop below only checks that each
        // text differs from the English, so any missing translation fails the case.
        EXPECT_EQ(MainWidget::tr("Update error"), QString::fromUtf8(c.updateError));
        for (const char* source : sources) {
            SCOPED_TRACE(source);
            EXPECT_NE(MainWidget::tr(source), QString::fromUtf8(source));
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

TEST_F(UpdaterSettingsTest, StartDelayIsShortenedByTheDivisor)
{
    UpdaterDelays::setDivisor(1);
    // The undivided start delay is 1000. A divisor of 4 gives 250, and 100000, where the integer
    // quotient would be 0, still gives 1.
    EXPECT_EQ(UpdaterDelays::startDelay(), 1000);
    UpdaterDelays::setDivisor(4);
    EXPECT_EQ(UpdaterDelays::startDelay(), 250);
    UpdaterDelays::setDivisor(100000);
    EXPECT_EQ(UpdaterDelays::startDelay(), 1);
}

} // namespace
