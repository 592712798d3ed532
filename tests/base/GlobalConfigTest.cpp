/*
 * Exercises GlobalConfig, the process-wide settings object, against a config.ini under the test
 * user's data folder, a file-backed registry store and a fixed system environment. Each test gets
 * a fresh singleton from start(), which calls instance() and then init(). Deleting the instance
 * ends the run and writes the file, so restart() is how a test checks what survives. The cases
 * cover defaults, round trips, scrambled passwords, first-start bookkeeping, dropping an unusable
 * receive folder, owner-only file modes, use from several threads at once and writes deferred to
 * the event loop.
 */
#include "GlobalConfig.h"
#include "CachePath.h"
#include "LunchOnBoot.h"
#include "PasswordEncoder.h"
#include "ShellTestSupport.h"
#include "WritablePathChecker.h"

#include <platform/RegistryStore.h>
#include <platform/SystemEnvironment.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ParceloraTest::readFile;
using ParceloraTest::writeFile;
using Platform::RegistryStore;
using ShellTest::modeOf;

namespace {

// Gives fixed answers to GlobalConfig's environment queries: userDomain supplies the WORKGROUP
// that getProfile returns by default, and the receive-folder cases run against this
// protected-folder list.
class FixedEnvironment : public Platform::SystemEnvironment
{
public:
    QList<Platform::ProtectedFolder> protectedFolders() const override
    {
        return {{"/", false}, {"/usr", true}, {"/home", false}};
    }
    QString userDomain() const override { return "WORKGROUP"; }
};

class GlobalConfigTest : public ::testing::Test
{
public:
    // The environment is installed before the singletons are dropped, so the first instance() in a
    // test is built against this environment and inherits nothing from an earlier test.
    GlobalConfigTest()
    {
        Platform::SystemEnvironment::install(std::make_unique<FixedEnvironment>());
        resetSingletons();
    }
    // Teardown runs in the reverse order, dropping the singletons while the environment they were
    // built with is still installed.
    ~GlobalConfigTest() override
    {
        resetSingletons();
        Platform::SystemEnvironment::install(nullptr);
    }

    // Dropping all five makes the next instance() of each one build anew, so no test sees another
    // test's config, path checker, cache path, encoder or start-at-logon state.
    static void resetSingletons()
    {
        GlobalConfig::deleteInstance();
        WritablePathChecker::deleteInstance();
        CachePath::deleteInstance();
        PasswordEncoder::deleteInstance();
        LunchOnBoot::deleteInstance();
    }

    // Without init() there is no file and setters have no lasting effect (see the second test), so
    // every test that needs persistence goes through here.
    GlobalConfig* start()
    {
        GlobalConfig* config = GlobalConfig::instance();
        config->init();
        return config;
    }
    // Ends this run (writing the file) and starts the next one.
    GlobalConfig* restart()
    {
        GlobalConfig::deleteInstance();
        return start();
    }
    // The tests read config.ini as raw text to see exactly which lines were written, not just what
    // the getters return.
    std::string configFile() const { return user.dataFolder() + "/config/config.ini"; }
    std::string configText() const { return readFile(configFile()); }
    QString home() const { return QString::fromStdString(user.home()); }
    // Reads from the current-user hive under GlobalConfig::RegistryKey, where GlobalConfig keeps
    // values such as datapath.
    std::optional<QString> registryValue(const QString& name) const
    {
        return RegistryStore().readString(RegistryStore::Hive::CurrentUser,
                                          GlobalConfig::RegistryKey, name);
    }

    // The test user's home, data, config and registry folders, from which the helpers above build
    // their paths.
    ShellTest::UserFolders user;
};

// One getter checked against its default. expected receives the fixture because two defaults,
// RECVPATH and SELECTFILEPATH, depend on the user's home.
struct DefaultCase
{
    const char* key;
    std::function<QVariant(GlobalConfig*)> get;
    std::function<QVariant(const GlobalConfigTest*)> expected;
};

} // namespace

TEST_F(GlobalConfigTest, GettersGiveTheDefaultsOfAbsentKeys)
{
    GlobalConfig* config = start();
    // text and flag build expectations that ignore the fixture, for defaults that do not depend on
    // the user's folders.
    const auto text = [](const char* value) {
        return [value](const GlobalConfigTest*) { return QVariant(QString(value)); };
    };
    const auto flag = [](bool value) {
        return [value](const GlobalConfigTest*) { return QVariant(value); };
    };
    // The last row, raw_anything, checks that getRawValue returns an empty string for a name that
    // was never set.
    const std::vector<DefaultCase> cases = {
        {"PROFILE", &GlobalConfig::getProfile, text("WORKGROUP")},
        {"DEVID", &GlobalConfig::getDevId, text("")},
        {"DEVPASSWORD", &GlobalConfig::getDevPassword, text("")},
        {"USERID", &GlobalConfig::getUserId, text("")},
        {"USERPASSWORD", &GlobalConfig::getUserPassword, text("")},
        {"RECVPATH", &GlobalConfig::getRecvPath,
         [](const GlobalConfigTest* t) { return QVariant(t->home() + "/Downloads"); }},
        {"APIURL", &GlobalConfig::getApiUrl, text("https://api.parcelora.example/api/v1/")},
        {"PUSHURL", &GlobalConfig::getPushUrl, text("https://push.parcelora.example/push/v1/")},
        {"OVERWRITEFLAG", &GlobalConfig::getOverwriteFlag, flag(false)},
        {"PRESERVEFILETIMEFLAG", &GlobalConfig::getPreserveFileTimeFlag, flag(true)},
        {"DESKDISCOVERFLAG", &GlobalConfig::getDeskDiscoverFlag, flag(true)},
        {"ENABLETRAY", &GlobalConfig::getEnableTray, flag(true)},
        {"ENABLECONTEXT", &GlobalConfig::getEnableContext, flag(true)},
        {"SELECTFILEPATH", &GlobalConfig::getSelectFilePath,
         [](const GlobalConfigTest* t) { return QVariant(t->home()); }},
        {"UPDATEURL", &GlobalConfig::getUpdateUrl,
         text("https://update.parcelora.example/desktop/windows/version.php")},
        {"ANALYTICSURL", &GlobalConfig::getAnalyticsUrl,
         text("https://analytics.parcelora.example")},
        {"ANALYTICSTRACKINGID", &GlobalConfig::getAnalyticsTrackingId, text("UA-90715263-41")},
        {"PINGURL", &GlobalConfig::getPingUrl, text("https://pixel.partner.example")},
        {"PINGCREDENTIAL", &GlobalConfig::getPingCredential,
         text("RV6VJcPZ2bBQH73Ft0PaKT0ntCjAMntq")},
        {"FILELOG", &GlobalConfig::getFileLog, flag(false)},
        {"LASTUSERPUTNAME", &GlobalConfig::getLastUserPutName, text("")},
        {"NOTIPOPUP", &GlobalConfig::getNotiPopup, flag(true)},
        {"FIRSTINITPEERDEVTABLE", &GlobalConfig::getFirstInitPeerDevTable, flag(false)},
        {"DONTSHOWFIREWALLASK", &GlobalConfig::getDontShowFirewallAsk, flag(false)},
        {"USE_IE_PROXY", &GlobalConfig::getUseIeProxy, flag(false)},
        {"SHARELINK_TERMS_ACCEPTED", &GlobalConfig::getShareLinkTermsAccepted, flag(false)},
        {"PROXY_USERNAME", &GlobalConfig::getProxyUsername, text("")},
        {"PROXY_PASSWORD", &GlobalConfig::getProxyPassword, text("")},
        {"raw_anything", [](GlobalConfig* c) { return QVariant(c->getRawValue("anything")); },
         text("")},
    };
    // For each key the getter must return the default, and the file must hold no line that begins
    // with that key. The leading newline keeps one key's search from matching the tail of a longer
    // key.
    for (const DefaultCase& c : cases) {
        EXPECT_EQ(c.get(config), c.expected(this)) << c.key;
        // Reading a default writes nothing.
        EXPECT_EQ(configText().find(std::string("\n") + c.key + "="), std::string::npos) << c.key;
    }
    // With both the id and the password empty there is no user account, and console mode is off
    // until setConsole is called.
    EXPECT_FALSE(config->hasUserAccount());
    EXPECT_FALSE(config->isConsole());
}

TEST_F(GlobalConfigTest, WithoutInitThereIsNoFileAndSettersAreLost)
{
    // Only instance() is called here, so this shows that init() is what creates the file, counts
    // the run and lets setters take effect.
    GlobalConfig* config = GlobalConfig::instance();
    config->setDevId("lost");
    EXPECT_EQ(config->getDevId(), QString());
    EXPECT_EQ(config->getRunCount(), 0);
    EXPECT_FALSE(fs::exists(configFile()));
}

// Pairs a setter with its getter and with the whole line expected in config.ini once the run has
// ended.
struct RoundTripCase
{
    const char* key;
    std::function<void(GlobalConfig*)> set;
    std::function<QVariant(GlobalConfig*)> get;
    QVariant expected;
    // The line as "config.ini" holds it; empty when the stored form is checked
    // elsewhere (scrambled passwords).
    std::string storedLine;
};

TEST_F(GlobalConfigTest, SettersSurviveARestart)
{
    // A real temporary folder is used because a receive path that is not a usable folder is
    // dropped at the next start (see AnUnusableReceiveFolderIsForgottenAtStart).
    const std::string recv = ParceloraTest::TestEnvironment::makeTempDir("recv");
    // The values include an apostrophe, an at sign, a URL with a port and Hangul text, which must
    // come back unchanged. Raw values are stored under a raw_ prefix, so last_server is stored as
    // raw_last_server.
    const std::vector<RoundTripCase> cases = {
        {"PROFILE", [](GlobalConfig* c) { c->setProfile("Ana's laptop"); },
         &GlobalConfig::getProfile, QString("Ana's laptop"), "PROFILE=Ana's laptop"},
        {"DEVID", [](GlobalConfig* c) { c->setDevId("dev-123"); }, &GlobalConfig::getDevId,
         QString("dev-123"), "DEVID=dev-123"},
        {"DEVPASSWORD", [](GlobalConfig* c) { c->setDevPassword("d3v!"); },
         &GlobalConfig::getDevPassword, QString("d3v!"), ""},
        {"USERID", [](GlobalConfig* c) { c->setUserId("ana@example.com"); },
         &GlobalConfig::getUserId, QString("ana@example.com"), "USERID=ana@example.com"},
        {"USERPASSWORD", [](GlobalConfig* c) { c->setUserPassword("비밀번호"); },
         &GlobalConfig::getUserPassword, QString("비밀번호"), ""},
        {"RECVPATH", [recv](GlobalConfig* c) { c->setRecvPath(QString::fromStdString(recv)); },
         &GlobalConfig::getRecvPath, QString::fromStdString(recv), "RECVPATH=" + recv},
        {"APIURL", [](GlobalConfig* c) { c->setApiUrl("http://127.0.0.1:8/api/v1/"); },
         &GlobalConfig::getApiUrl, QString("http://127.0.0.1:8/api/v1/"),
         "APIURL=http://127.0.0.1:8/api/v1/"},
        {"PUSHURL", [](GlobalConfig* c) { c->setPushUrl("http://127.0.0.1:9/push/v1/"); },
         &GlobalConfig::getPushUrl, QString("http://127.0.0.1:9/push/v1/"),
         "PUSHURL=http://127.0.0.1:9/push/v1/"},
        {"OVERWRITEFLAG", [](GlobalConfig* c) { c->setOverwriteFlag(true); },
         &GlobalConfig::getOverwriteFlag, true, "OVERWRITEFLAG=true"},
        {"PRESERVEFILETIMEFLAG", [](GlobalConfig* c) { c->setPreserveFileTimeFlag(false); },
         &GlobalConfig::getPreserveFileTimeFlag, false, "PRESERVEFILETIMEFLAG=false"},
        {"DESKDISCOVERFLAG", [](GlobalConfig* c) { c->setDeskDiscoverFlag(false); },
         &GlobalConfig::getDeskDiscoverFlag, false, "DESKDISCOVERFLAG=false"},
        {"ENABLETRAY", [](GlobalConfig* c) { c->setEnableTray(false); },
         &GlobalConfig::getEnableTray, false, "ENABLETRAY=false"},
        {"ENABLECONTEXT", [](GlobalConfig* c) { c->setEnableContext(false); },
         &GlobalConfig::getEnableContext, false, "ENABLECONTEXT=false"},
        {"SELECTFILEPATH", [](GlobalConfig* c) { c->setSelectFilePath("/srv/pick"); },
         &GlobalConfig::getSelectFilePath, QString("/srv/pick"), "SELECTFILEPATH=/srv/pick"},
        {"FILELOG", [](GlobalConfig* c) { c->setFileLog(true); }, &GlobalConfig::getFileLog, true,
         "FILELOG=true"},
        {"LASTUSERPUTNAME", [](GlobalConfig* c) { c->setLastUserPutName("ana"); },
         &GlobalConfig::getLastUserPutName, QString("ana"), "LASTUSERPUTNAME=ana"},
        {"NOTIPOPUP", [](GlobalConfig* c) { c->setNotiPopup(false); }, &GlobalConfig::getNotiPopup,
         false, "NOTIPOPUP=false"},
        {"FIRSTINITPEERDEVTABLE", [](GlobalConfig* c) { c->setFirstInitPeerDevTable(true); },
         &GlobalConfig::getFirstInitPeerDevTable, true, "FIRSTINITPEERDEVTABLE=true"},
        {"DONTSHOWFIREWALLASK", [](GlobalConfig* c) { c->setDontShowFirewallAsk(true); },
         &GlobalConfig::getDontShowFirewallAsk, true, "DONTSHOWFIREWALLASK=true"},
        {"USE_IE_PROXY", [](GlobalConfig* c) { c->setUseIeProxy(true); },
         &GlobalConfig::getUseIeProxy, true, "USE_IE_PROXY=true"},
        {"SHARELINK_TERMS_ACCEPTED", [](GlobalConfig* c) { c->setShareLinkTermsAccepted(true); },
         &GlobalConfig::getShareLinkTermsAccepted, true, "SHARELINK_TERMS_ACCEPTED=true"},
        {"PROXY_USERNAME", [](GlobalConfig* c) { c->setProxyUsername("proxyuser"); },
         &GlobalConfig::getProxyUsername, QString("proxyuser"), "PROXY_USERNAME=proxyuser"},
        {"PROXY_PASSWORD", [](GlobalConfig* c) { c->setProxyPassword("pr0xy"); },
         &GlobalConfig::getProxyPassword, QString("pr0xy"), ""},
        {"raw_", [](GlobalConfig* c) { c->setRawValue("last_server", "s1"); },
         [](GlobalConfig* c) { return QVariant(c->getRawValue("last_server")); }, QString("s1"),
         "raw_last_server=s1"},
    };

    GlobalConfig* config = start();
    for (const RoundTripCase& c : cases)
        c.set(config);
    // A stored 41, plus one for the next start, gives the 42 checked below.
    config->setRunCount(41);
    config = restart();

    const std::string text = configText();
    for (const RoundTripCase& c : cases) {
        EXPECT_EQ(c.get(config), c.expected) << c.key;
        if (!c.storedLine.empty()) {
            // The surrounding newlines make this a whole-line match, so a value cannot be found as
            // the prefix of a longer one.
            EXPECT_NE(text.find("\n" + c.storedLine + "\n"), std::string::npos) << c.key;
        }
    }
    // The start of this run was counted on top of the stored count.
    EXPECT_EQ(config->getRunCount(), 42);
    // Ending this run writes the count that was taken when it started.
    GlobalConfig::deleteInstance();
    EXPECT_NE(configText().find("\nRUNCOUNT=42\n"), std::string::npos);
}

TEST_F(GlobalConfigTest, PasswordsAreStoredScrambledProxyPasswordIncluded)
{
    GlobalConfig* config = start();
    config->setDevPassword("device-secret");
    config->setUserPassword("user-secret");
    config->setProxyPassword("proxy-secret");
    GlobalConfig::deleteInstance();

    // None of the plain passwords may appear anywhere in the file text.
    const std::string text = configText();
    for (const char* plain : {"device-secret", "user-secret", "proxy-secret"})
        EXPECT_EQ(text.find(plain), std::string::npos) << plain;
    PasswordEncoder* encoder = PasswordEncoder::instance();
    // Reading through QSettings compares the stored values after INI unescaping, and each one must
    // equal PasswordEncoder::encode of its password.
    const QSettings stored(QString::fromStdString(configFile()), QSettings::IniFormat);
    EXPECT_EQ(stored.value("DEVPASSWORD").toString(), encoder->encode("device-secret"));
    EXPECT_EQ(stored.value("USERPASSWORD").toString(), encoder->encode("user-secret"));
    EXPECT_EQ(stored.value("PROXY_PASSWORD").toString(), encoder->encode("proxy-secret"));

    // A new run decodes on read. After removeUserPassword and removeUserId, the password getter
    // returns an empty string.
    config = start();
    EXPECT_EQ(config->getProxyPassword(), QString("proxy-secret"));
    config->removeUserPassword();
    config->removeUserId();
    EXPECT_EQ(config->getUserPassword(), QString());
}

// A stored proxy password that is not the encoder's scramble of some password is returned exactly
// as stored, while a real scramble is decoded.
TEST_F(GlobalConfigTest, AProxyPasswordStoredAsItIsTypedIsReadAsItIs)
{
    // Uses the same encoder instance that GlobalConfig uses, so this is exactly the form
    // GlobalConfig would store.
    const QString scrambled = PasswordEncoder::instance()->encode("proxy-secret");
    const struct
    {
        QString stored;
        QString password;
    } cases[] = {
        {"hunter2", "hunter2"},
        {"p@ssw0rd!", "p@ssw0rd!"},
        // Spelled like Base64, yet not a scramble of any typed password.
        {"Passw0rd", "Passw0rd"},
        {"abcdefghijkl", "abcdefghijkl"},
        {scrambled, "proxy-secret"},
        {"", ""},
    };
    // Each case starts from a file that holds nothing but the proxy password.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        writeFile(configFile(), "[General]\nPROXY_PASSWORD=" + c.stored.toStdString() + "\n");
        GlobalConfig* config = start();
        const QString password = config->getProxyPassword();
        EXPECT_EQ(password, c.password);
        // Saved again, it is kept scrambled.
        config->setProxyPassword(password);
        GlobalConfig::deleteInstance();
        const QSettings stored(QString::fromStdString(configFile()), QSettings::IniFormat);
        // Whatever form was read, saving the password again stores the encoder's scramble of the
        // plain text, even for the empty password.
        EXPECT_EQ(stored.value("PROXY_PASSWORD").toString(),
                  PasswordEncoder::instance()->encode(c.password));
        // A further run decodes that scramble back to the same plain password.
        EXPECT_EQ(start()->getProxyPassword(), c.password);
        GlobalConfig::deleteInstance();
    }
}

// On the first start the first-started flag is true, the run count is 1, the registry datapath is
// the data folder plus /devinfo, and CachePath reports the data folder itself.
TEST_F(GlobalConfigTest, FirstStartBookkeeping)
{
    GlobalConfig* config = start();
    EXPECT_TRUE(config->getFirstStartedFlag());
    EXPECT_EQ(config->getRunCount(), 1);
    EXPECT_FALSE(config->getAddDeviceShareLinkKey());
    const QString dataPath = QString::fromStdString(user.dataFolder()) + "/devinfo";
    EXPECT_EQ(registryValue("datapath"), dataPath);
    EXPECT_EQ(CachePath::instance()->getPath().toStdString(), user.dataFolder());

    // AddDeviceShareLinkKey does not carry over: set to true here, it reads false after the
    // restart.
    config->setAddDeviceShareLinkKey(true);
    config = restart();
    EXPECT_FALSE(config->getAddDeviceShareLinkKey());
    EXPECT_EQ(config->getRunCount(), 2);
    // The first-started flag still reads true on later runs, and the run count rises by one each
    // time.
    EXPECT_TRUE(config->getFirstStartedFlag());

    // The data path is never refreshed once written.
    ASSERT_TRUE(RegistryStore().writeString(RegistryStore::Hive::CurrentUser,
                                            GlobalConfig::RegistryKey, "datapath", "/moved"));
    config = restart();
    EXPECT_EQ(registryValue("datapath"), QString("/moved"));
    EXPECT_EQ(config->getRunCount(), 3);

    // Unlike the untouched defaults in the first test, these three keys are written to the file
    // when the run ends.
    GlobalConfig::deleteInstance();
    const std::string text = configText();
    for (const char* line : {"ADDDEVICESHARELINKKEY=false", "FIRSTSTARTEDFLAG=true", "RUNCOUNT=3"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// exepath and IRONUUID are read from the registry on each call, not at init: the store's backing
// .values file is written after start, yet the getters see the new values. Each line of that file
// holds a name, a type and a value, separated by tabs.
TEST_F(GlobalConfigTest, RegistryValuesAreReadAndEmptyWhenAbsent)
{
    GlobalConfig* config = start();
    EXPECT_EQ(config->getExePath(), QString());
    EXPECT_EQ(config->getIronUuid(), QString());

    writeFile(user.registryRoot() + "/HKEY_CURRENT_USER/SOFTWARE/Tolquin/Parcelora/.values",
              "datapath\tREG_SZ\t/d\nexepath\tREG_SZ\t/opt/parcelora/parcelora\n"
              "IRONUUID\tREG_SZ\tclick-77\n");
    EXPECT_EQ(config->getExePath(), QString("/opt/parcelora/parcelora"));
    EXPECT_EQ(config->getIronUuid(), QString("click-77"));
}

// make builds a candidate receive folder inside a scratch folder and returns its path; kept says
// whether the path survives the restart.
struct RecvPathCase
{
    const char* name;
    std::function<std::string(const std::string& scratch)> make;
    bool kept;
};

TEST_F(GlobalConfigTest, AnUnusableReceiveFolderIsForgottenAtStart)
{
    const std::vector<RecvPathCase> cases = {
        {"deleted folder",
         [](const std::string& s) {
             fs::create_directories(s + "/gone");
             fs::remove(s + "/gone");
             return s + "/gone";
         },
         false},
        {"a file",
         [](const std::string& s) {
             writeFile(s + "/file", "x");
             return s + "/file";
         },
         false},
        {"protected folder", [](const std::string&) { return std::string("/usr/share"); }, false},
        {"file system root", [](const std::string&) { return std::string("/"); }, false},
        {"writable folder",
         [](const std::string& s) {
             fs::create_directories(s + "/inbox");
             return s + "/inbox";
         },
         true},
    };
    // Each case gets its own scratch folder. Downloads is removed before the restart to show that
    // the start creates it again.
    for (const RecvPathCase& c : cases) {
        const std::string scratch = ParceloraTest::TestEnvironment::makeTempDir("recv");
        const QString folder = QString::fromStdString(c.make(scratch));
        GlobalConfig* config = start();
        config->setRecvPath(folder);
        fs::remove_all(user.home() + "/Downloads");

        config = restart();
        // A rejected path falls back to Downloads in the home folder, and the start creates that
        // folder even when the chosen path is kept.
        EXPECT_EQ(config->getRecvPath(), c.kept ? folder : home() + "/Downloads") << c.name;
        EXPECT_TRUE(fs::is_directory(user.home() + "/Downloads")) << c.name;
        GlobalConfig::deleteInstance();
        // A rejected path is removed from the file too, not only hidden by the getter.
        EXPECT_EQ(configText().find("RECVPATH=") != std::string::npos, c.kept) << c.name;
    }
}

// Reading the receive folder creates Downloads even when the configured path is another folder.
TEST_F(GlobalConfigTest, ReadingTheReceiveFolderCreatesDownloads)
{
    const std::string other = ParceloraTest::TestEnvironment::makeTempDir("elsewhere");
    GlobalConfig* config = start();
    config->setRecvPath(QString::fromStdString(other));
    fs::remove_all(user.home() + "/Downloads");

    EXPECT_EQ(config->getRecvPath(), QString::fromStdString(other));
    EXPECT_TRUE(fs::is_directory(user.home() + "/Downloads"));
}

// The uuid is lowercase hex in the 8-4-4-4-12 form inside braces. It is the same on every read and
// across a restart, and a blank stored value is replaced once by a new uuid, which then stays.
TEST_F(GlobalConfigTest, TheUuidIsMadeOnceAndReplacedWhenEmpty)
{
    GlobalConfig* config = start();
    const QString uuid = config->getUuid();
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$")
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_EQ(config->getUuid(), uuid);
    config = restart();
    EXPECT_EQ(config->getUuid(), uuid);
    GlobalConfig::deleteInstance();

    std::string text = configText();
    const std::string line = "UUID=" + uuid.toStdString();
    // The stored value is blanked but the key is kept, so this tests an empty uuid rather than an
    // absent one.
    text.replace(text.find(line), line.size(), "UUID=");
    writeFile(configFile(), text);
    config = start();
    const QString replacement = config->getUuid();
    EXPECT_FALSE(replacement.isEmpty());
    EXPECT_NE(replacement, uuid);
    EXPECT_EQ(config->getUuid(), replacement);
}

// hasUserAccount is true only when both the id and the password are non-empty; each of the four
// combinations is tried in turn.
TEST_F(GlobalConfigTest, AUserAccountNeedsBothIdAndPassword)
{
    GlobalConfig* config = start();
    struct Case
    {
        const char* id;
        const char* password;
        bool expected;
    };
    for (const Case& c : {Case{"", "", false}, Case{"ana", "", false}, Case{"", "pw", false},
                          Case{"ana", "pw", true}}) {
        config->setUserId(c.id);
        config->setUserPassword(c.password);
        EXPECT_EQ(config->hasUserAccount(), c.expected) << c.id << "/" << c.password;
    }
    // Removing the id alone ends the account, even though the password "pw" is still set.
    config->removeUserId();
    EXPECT_FALSE(config->hasUserAccount());
}

// A start tightens an existing config folder to 0700 and config.ini to 0600, a save keeps the file
// at 0600, and a first start creates both with those modes.
TEST_F(GlobalConfigTest, TheSettingsAreClosedToOtherUsers)
{
    // Left open by an earlier program or a copy.
    const std::string folder = user.dataFolder() + "/config";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    writeFile(configFile(), "[General]\nRUNCOUNT=5\n");
    ::chmod(configFile().c_str(), 0644);

    GlobalConfig* config = start();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(configFile()), 0600u);
    // The stored 5 is counted up to 6, so the file was still read after its mode changed.
    EXPECT_EQ(config->getRunCount(), 6);

    config->setDevPassword("x");
    GlobalConfig::deleteInstance();
    EXPECT_EQ(modeOf(configFile()), 0600u);

    // A first start makes both owner-only from the beginning.
    fs::remove_all(folder);
    start();
    GlobalConfig::deleteInstance();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(configFile()), 0600u);
}

// Eight threads each raise the run count 300 times and read back their own raw value; no increment
// may be lost and no read may see another thread's value.
TEST_F(GlobalConfigTest, CoreThreadsCanReadAndWriteAtTheSameTime)
{
    GlobalConfig* config = start();
    const int startCount = config->getRunCount();
    constexpr int Threads = 8;
    constexpr int Rounds = 300;
    std::vector<std::thread> threads;
    std::atomic<int> wrongReads{0};
    for (int t = 0; t < Threads; ++t) {
        // Each thread writes its own key, so a correct read always returns that thread's latest
        // write.
        threads.emplace_back([config, t, &wrongReads] {
            const QString name = QString("thread%1").arg(t);
            for (int i = 0; i < Rounds; ++i) {
                config->increaseRunCount();
                config->setRawValue(name, QString::number(i));
                if (config->getRawValue(name) != QString::number(i))
                    ++wrongReads;
                config->getProxyUsername();
                config->getOverwriteFlag();
                config->getUuid();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(wrongReads.load(), 0);
    // The first start leaves the count at 1, so 1 + 8 × 300 = 2401 here, and the restart adds one
    // more to make 2402.
    EXPECT_EQ(config->getRunCount(), startCount + Threads * Rounds);
    config = restart();
    EXPECT_EQ(config->getRunCount(), startCount + Threads * Rounds + 1);
    // Each thread's last write was Rounds - 1, that is 299, and it must have survived the restart.
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(config->getRawValue(QString("thread%1").arg(t)), QString::number(Rounds - 1));
}

// A setter does not write the file immediately; the write happens when the posted events are
// processed.
TEST_F(GlobalConfigTest, ChangesReachTheFileFromTheEventLoop)
{
    GlobalConfig* config = start();
    config->setDevId("first");
    // Right after the setter the file does not yet hold a DEVID line.
    EXPECT_EQ(configText().find("DEVID="), std::string::npos);
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(configText().find("\nDEVID=first\n"), std::string::npos) << configText();

    // A change made on another thread is written by the next round as well.
    std::thread([config] { config->setRawValue("from_core", "yes"); }).join();
    QCoreApplication::sendPostedEvents();
    // The raw value shows up under its raw_ prefix after a single round of the event loop.
    EXPECT_NE(configText().find("\nraw_from_core=yes\n"), std::string::npos) << configText();
}

// Turning start at logon on writes a Run value in the registry that quotes the program path and
// adds --tray, and creates an autostart .desktop file with the same command; turning it off
// removes that file.
TEST_F(GlobalConfigTest, StartAtLogonCanBeTurnedOnAndOff)
{
    GlobalConfig* config = start();
    EXPECT_FALSE(config->getLunchOnBoot());

    config->setLunchOnBoot(true);
    EXPECT_TRUE(config->getLunchOnBoot());
    // The program is expected next to the running binary, in the application's own directory.
    const QString program = QCoreApplication::applicationDirPath() + "/parcelora";
    EXPECT_EQ(RegistryStore().readString(RegistryStore::Hive::CurrentUser,
                                         "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                         "Parcelora"),
              "\"" + program + "\" --tray");
    const std::string desktop = readFile(user.configFolder() + "/autostart/parcelora.desktop");
    EXPECT_NE(desktop.find("Exec=" + program.toStdString() + " --tray\n"), std::string::npos)
        << desktop;

    config->setLunchOnBoot(false);
    EXPECT_FALSE(config->getLunchOnBoot());
    EXPECT_FALSE(fs::exists(user.configFolder() + "/autostart/parcelora.desktop"));
}

// setConsole changes only the running instance, so after a restart the flag is false again.
TEST_F(GlobalConfigTest, TheConsoleFlagLivesOnlyInMemory)
{
    GlobalConfig* config = start();
    EXPECT_FALSE(config->isConsole());
    config->setConsole(true);
    EXPECT_TRUE(config->isConsole());
    config = restart();
    EXPECT_FALSE(config->isConsole());
}
