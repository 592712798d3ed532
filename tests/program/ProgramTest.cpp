#include "CaseNames.h"
#include "ChildProcess.h"
#include "FatDrive.h"
#include "OldHistorySchema.h"
#include "ProgramLog.h"
#include "SilentNameServer.h"
#include "SqliteLock.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "WaitUntil.h"
#include "XDisplay.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

// The program as a user starts it, in child processes with a data folder of
// their own, against the service double.

namespace fs = std::filesystem;
using ParceloraTest::ChildProcess;
using ParceloraTest::readFile;
using ParceloraTest::SqliteLock;
using ParceloraTest::TestEnvironment;
using ParceloraTest::TestService;
using ParceloraTest::waitUntil;
using ParceloraTest::writeFile;

namespace {

constexpr int AnotherInstance = 255; // -1 as an exit status

std::string program()
{
    return TestEnvironment::binDir() + "/parcelora";
}

std::string sqlite(const std::string& file, const std::string& sql)
{
    const auto result = ChildProcess::run("sqlite3", {file, sql});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// An old history file: the tables of an earlier version, without the columns
// and the table added since, with one entry.
void writeOldHistory(const std::string& file)
{
    fs::create_directories(fs::path(file).parent_path());
    sqlite(file, std::string(OldHistorySchema) +
                     "INSERT INTO MAIN VALUES (7, 0, 1700000000, 0, 'dev-a', '', 'old entry');");
}

class ProgramTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Each case is the program's first start on this machine: no settings,
        // history or log of an earlier case (whose banner would pass for this
        // start's).
        TestEnvironment::resetUserFolders();
        data = std::string(std::getenv("XDG_DATA_HOME")) + "/Tolquin/Parcelora";
        inbox = TestEnvironment::makeTempDir("inbox");
        writeConfig(settings(false));
        env = {{"QT_QPA_PLATFORM", "offscreen"},
               {"PARCELORA_TIME_DIVISOR", "20"},
               {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
    }

    // The service double's addresses; nearby publishing only when asked for.
    std::vector<std::string> settings(bool discoverable) const
    {
        const std::string base = byName(service.baseUrl());
        return {"APIURL=" + byName(service.apiUrl()),
                "PUSHURL=" + byName(service.pushUrl()),
                "UPDATEURL=" + base + "/update/version.php",
                "ANALYTICSURL=" + base + "/analytics",
                "PINGURL=" + base + "/ping/",
                "PARTNERURL=" + base,
                "RECVPATH=" + inbox,
                "FILELOG=true",
                std::string("DESKDISCOVERFLAG=") + (discoverable ? "true" : "false")};
    }

    void writeConfig(const std::vector<std::string>& lines)
    {
        fs::create_directories(data + "/config");
        std::string text = "[General]\n";
        for (const std::string& line : lines)
            text += line + "\n";
        writeFile(data + "/config/config.ini", text);
    }

    std::string log() const { return programLog(data); }
    bool logHas(const std::string& line) const { return log().find(line) != std::string::npos; }
    size_t logCount(const std::string& line) const
    {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }

    // Milliseconds between the first log lines that hold each text, by the
    // program's own time stamps ("[MM/dd hh:mm:ss.zzz] text"); -1 when one is
    // missing.
    long long logMsBetween(const std::string& from, const std::string& to) const
    {
        const std::string text = log();
        const auto stamp = [&](const std::string& line) -> long long {
            const std::size_t at = text.find(line);
            if (at == std::string::npos)
                return -1;
            const std::size_t start = text.rfind('[', at);
            int month, day, hours, minutes, seconds, millis;
            if (start == std::string::npos ||
                std::sscanf(text.c_str() + start, "[%d/%d %d:%d:%d.%d]", &month, &day, &hours,
                            &minutes, &seconds, &millis) != 6)
                return -1;
            return ((day * 24LL + hours) * 60 + minutes) * 60000 + seconds * 1000LL + millis;
        };
        const long long a = stamp(from);
        const long long b = stamp(to);
        return a < 0 || b < 0 ? -1 : b - a;
    }

    // The service's address as the program is to reach it: by the name of
    // the service's host, when it has one.
    std::string byName(const std::string& url) const
    {
        const std::string numeric = "127.0.0.1";
        const std::size_t at = url.find(numeric);
        if (serviceHost.empty() || at == std::string::npos)
            return url;
        return url.substr(0, at) + serviceHost + url.substr(at + numeric.size());
    }

    // The program with these arguments, started against the name server
    // when there is one.
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& args)
    {
        if (!names)
            return std::make_unique<ChildProcess>(program(), args, env);
        const std::vector<std::string> command = names->command(program(), args);
        return std::make_unique<ChildProcess>(
            command.front(), std::vector<std::string>(command.begin() + 1, command.end()), env);
    }

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args)
    {
        auto child = launch(args);
        EXPECT_TRUE(waitUntil([&] { return logHas("------------V 3.5.17------------"); }))
            << child->stderrText();
        return child;
    }
    ChildProcess::Result later(const std::vector<std::string>& args)
    {
        return ChildProcess::run(program(), args, env);
    }
    // A later start from another working folder; its exit code.
    int laterIn(const std::string& workDir, const std::vector<std::string>& args)
    {
        ChildProcess child(program(), args, env, workDir);
        return child.waitForExit().value_or(-2);
    }
    // The file names of the send by key the service was asked for last.
    std::vector<std::string> lastKeyNames()
    {
        std::vector<std::string> names;
        // Held in a local: a range over a member of the returned temporary
        // would outlive it.
        const Json::Value body = service.lastRequestBody("/api/v1/key/create");
        for (const Json::Value& file : body["file"])
            names.push_back(file["name"].asString());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Ends the program the way the session does and waits for its teardown.
    int stop(ChildProcess& child)
    {
        child.signal(SIGTERM);
        const auto code = child.waitForExit();
        EXPECT_TRUE(code.has_value()) << "the program did not end";
        return code.value_or(-2);
    }

    // Every registration of the device is taken and never answered, as by a
    // captive network or a dead proxy: each task that needs the device waits
    // behind it. The requests keep their production limits: retried, they
    // outlast any deadline.
    void silenceRegistration()
    {
        Json::Value held(Json::arrayValue);
        held.append(Json::Value(Json::objectValue));
        held[0]["hold"] = true;
        service.script("/api/v1/device/create", held, "", true);
        env["PARCELORA_TIME_DIVISOR"] = "1";
    }

    // From here on nothing the program asks of the service is answered, as
    // when the network is gone without a word: the requests are taken and
    // held, the transfers' state exchanges as much as the device's.
    void silenceService()
    {
        Json::Value held(Json::arrayValue);
        held.append(Json::Value(Json::objectValue));
        held[0]["hold"] = true;
        for (const char* path :
             {"/transfer/ts1/send", "/transfer/ts1/recv", "/api/v1/auth/device",
              "/api/v1/auth/logout", "/api/v1/device/update", "/api/v1/device/nearby/publish",
              "/api/v1/device/nearby/close", "/push/v1/sub"})
            service.script(path, held, "", true);
    }

    // The program, published nearby, sending a file by key with the
    // delays of a user's machine; its receiver stopped once the first bytes
    // came, so that the send stays under way. The receiver, or null when the
    // send did not get under way.
    std::unique_ptr<ChildProcess> sendingUnderWay(std::unique_ptr<ChildProcess>& child)
    {
        writeConfig(settings(true));
        env["PARCELORA_TIME_DIVISOR"] = "1";
        env["PARCELORA_AUTOMATION"] = "stdin";
        child = start({"--device", "*", "--files", bigFile()});
        auto receiver = stalledReceiver(service.baseUrl());
        if (!receiver || !waitUntil([&] { return logHas("transfer card added"); })) {
            ADD_FAILURE() << child->stderrText() << log();
            return nullptr;
        }
        return receiver;
    }

    // The same, and then the service silent.
    std::unique_ptr<ChildProcess> sendingToASilentService(std::unique_ptr<ChildProcess>& child)
    {
        auto receiver = sendingUnderWay(child);
        if (receiver)
            silenceService();
        return receiver;
    }

    // The program receiving into a folder on the drive, from a sender of a
    // file larger than what the receive writes before the drive stops (most
    // of the FAT image), once the receive has made its file there. The
    // sender, or null when the receive did not get that far.
    std::unique_ptr<ChildProcess> receivingOntoTheDrive(std::unique_ptr<ChildProcess>& child,
                                                        const ParceloraTest::FatDrive& drive)
    {
        inbox = drive.path() + "/inbox";
        fs::create_directories(inbox);
        writeConfig(settings(false));
        env["PARCELORA_AUTOMATION"] = "stdin";
        child = start({});
        const std::string outbox = TestEnvironment::makeTempDir("outbox") + "/big.bin";
        writeFile(outbox, "");
        fs::resize_file(outbox, std::uintmax_t(48) << 20);
        auto sender = std::make_unique<ChildProcess>(
            TestEnvironment::binDir() + "/parcelora-cli",
            std::vector<std::string>{"--api-url", service.apiUrl(), "--push-url", service.pushUrl(),
                                     "--data-dir", TestEnvironment::makeTempDir("sender"), "send",
                                     outbox},
            ChildProcess::Env{
                {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}});
        const auto keyLine =
            sender->waitForLine([](const std::string& line) { return line.rfind("KEY ", 0) == 0; });
        if (!keyLine) {
            ADD_FAILURE() << sender->stderrText();
            return nullptr;
        }
        child->writeStdin("receive " + keyLine->substr(4) + "\n");
        const bool made = waitUntil([&] {
            std::error_code error;
            for (fs::recursive_directory_iterator it(inbox, error), end; !error && it != end;
                 it.increment(error)) {
                if (it->is_regular_file(error))
                    return true;
            }
            return false;
        });
        if (!made) {
            ADD_FAILURE() << log();
            return nullptr;
        }
        return sender;
    }

    // The results of the history's entries.
    std::string historyResults() const
    {
        return sqlite(data + "/history/history.DB", "SELECT RESULT FROM MAIN");
    }

    // Whether the start's update check finds an update to ask about.
    void offerUpdate(bool offered)
    {
        Json::Value update;
        update["version"] = offered ? "99.0.0" : "3.5.17";
        update["need_update"] = offered ? "yes" : "no";
        update["location"] = offered ? "https://127.0.0.1/parcelora-setup.sh" : "";
        service.control("POST", "update", update);
    }

    // A folder with a copy of the program and, beside it, a stand-in updater
    // that runs the shell command; the program's path.
    static std::string installedWithUpdater(const std::string& command)
    {
        const std::string folder = TestEnvironment::makeTempDir("installed");
        fs::copy_file(program(), folder + "/parcelora");
        writeFile(folder + "/zuvo_updt", "#!/bin/sh\n" + command + "\n");
        fs::permissions(folder + "/zuvo_updt", fs::perms::owner_all);
        return folder + "/parcelora";
    }

    // A file of 4 GiB that costs no disk: sparse.
    static std::string bigFile()
    {
        const std::string file = TestEnvironment::makeTempDir("pick") + "/big.bin";
        writeFile(file, "");
        fs::resize_file(file, std::uintmax_t(4) << 30);
        return file;
    }

    // The receiver of the first key a service (the double or a script's
    // stand-in) gave out, stopped once it has its first bytes: the send stays
    // under way. Null when that did not come.
    std::unique_ptr<ChildProcess> stalledReceiver(const std::string& base)
    {
        std::string key;
        const bool keyed = waitUntil([&] {
            const auto listed =
                ChildProcess::run("curl", {"-s", "--noproxy", "*", base + "/control/transfers"});
            Json::Value transfers;
            std::istringstream in(listed.out);
            if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &transfers, nullptr) ||
                transfers["keys"].empty())
                return false;
            key = transfers["keys"].getMemberNames().front();
            return true;
        });
        if (!keyed)
            return nullptr;
        const std::string received = TestEnvironment::makeTempDir("received");
        auto receiver = std::make_unique<ChildProcess>(
            TestEnvironment::binDir() + "/parcelora-cli",
            std::vector<std::string>{
                "--api-url", base + "/api/v1/", "--push-url", base + "/push/v1/", "--data-dir",
                TestEnvironment::makeTempDir("receiver"), "receive", key, "--dir", received},
            ChildProcess::Env{
                {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}});
        const bool receiving = waitUntil([&] {
            std::error_code error;
            for (fs::recursive_directory_iterator it(received, error), end; !error && it != end;
                 it.increment(error)) {
                if (it->is_regular_file(error) && it->file_size(error) > 0)
                    return true;
            }
            return false;
        });
        if (!receiving) {
            ADD_FAILURE() << receiver->stderrText();
            return nullptr;
        }
        receiver->signal(SIGSTOP);
        return receiver;
    }

    TestService service;
    std::string data;
    std::string inbox;
    ChildProcess::Env env;
    // The name the program reaches the service by, through names; empty for
    // its address.
    std::string serviceHost;
    std::unique_ptr<ParceloraTest::SilentNameServer> names;
};

TEST_F(ProgramTest, StartsHandsOverLaterStartsAndTearsDownWithFreshAndOldData)
{
    for (const bool migrated : {false, true}) {
        SCOPED_TRACE(migrated ? "old data folder" : "fresh data folder");
        const std::string history = data + "/history/history.DB";
        fs::remove_all(data + "/history");
        fs::remove_all(data + "/log");
        service.reset();
        if (migrated)
            writeOldHistory(history);

        auto first = start({"--tray"});
        // The device update of the start reaches the service.
        EXPECT_TRUE(service.waitForRequests("/api/v1/device/create", 1));

        EXPECT_EQ(later({}).exitCode, AnotherInstance);
        EXPECT_TRUE(waitUntil([&] { return logHas("a later start asks for the window"); }));
        // A scheduled later start goes without a word to the first.
        EXPECT_EQ(later({"--schtasks"}).exitCode, AnotherInstance);

        const std::string file = TestEnvironment::makeTempDir("pick") + "/notes.txt";
        writeFile(file, "some notes");
        EXPECT_EQ(later({"--device", "*", "--files", file}).exitCode, AnotherInstance);
        EXPECT_TRUE(waitUntil([&] { return logHas("a later start sends files to *"); }));
        // The send by key waits for its receiver: the service made its key.
        EXPECT_TRUE(service.waitForRequests("/api/v1/key/create", 1));
        EXPECT_EQ(logCount("a later start asks for the window"), 2u);

        EXPECT_EQ(stop(*first), 0) << first->stderrText();
        EXPECT_TRUE(logHas("main window closed"));

        const std::string tables =
            sqlite(history, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        EXPECT_NE(tables.find("RECVSHAREDEV"), std::string::npos) << tables;
        EXPECT_EQ(tables.find("REMOVEDTDEVTOSEND"), std::string::npos) << tables;
        EXPECT_EQ(sqlite(history, "SELECT COUNT(*) FROM MAIN"), migrated ? "1\n" : "0\n");
    }
}

TEST_F(ProgramTest, FoldersAndRelativePathsOfALaterStartAreSentUnderTheirOwnNames)
{
    // The folders live where the later starts run, not where the first did.
    const std::string pick = TestEnvironment::makeTempDir("pick");
    writeFile(pick + "/Photos/2016/x.jpg", "a picture");
    writeFile(pick + "/Photos/y.jpg", "another");
    writeFile(pick + "/notes.txt", "some notes");
    const std::vector<std::string> photos = {"Photos/2016/x.jpg", "Photos/y.jpg"};
    auto first = start({"--tray"});
    ASSERT_TRUE(service.waitForRequests("/api/v1/device/create", 1));

    const struct
    {
        std::string files;
        std::vector<std::string> names;
    } cases[] = {
        {pick + "/Photos", photos},
        {pick + "/Photos/", photos},
        {"Photos", photos},
        {"Photos/", photos},
        {"./Photos//", photos},
        {" notes.txt | Photos/ ", {"Photos/2016/x.jpg", "Photos/y.jpg", "notes.txt"}},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        EXPECT_EQ(laterIn(pick, {"--device", "*", "--files", c.files}), AnotherInstance);
        ASSERT_TRUE(service.waitForRequests("/api/v1/key/create", ++sent));
        EXPECT_EQ(lastKeyNames(), c.names);
    }
    EXPECT_EQ(stop(*first), 0) << first->stderrText();

    // The first start itself, given the folder with its slash.
    auto direct = start({"--device", "*", "--files", pick + "/Photos/"});
    ASSERT_TRUE(service.waitForRequests("/api/v1/key/create", ++sent));
    EXPECT_EQ(lastKeyNames(), photos);
    EXPECT_EQ(stop(*direct), 0) << direct->stderrText();
}

// A later start hands over a folder on a drive that stopped answering: the
// window goes on taking requests meanwhile, and the folder goes by key once
// the drive answers.
TEST_F(ProgramTest, AFolderHandedOverOnADriveThatStoppedAnsweringHoldsNoWindow)
{
    std::unique_ptr<ChildProcess> first;
    // Resumed before the program goes, whatever happens here.
    ParceloraTest::FatDrive drive(TestEnvironment::makeTempDir("drive"));
    if (!drive.problem().empty())
        GTEST_SKIP() << drive.problem();
    writeFile(drive.path() + "/outbox/notes.txt", "some notes");
    first = start({});
    ASSERT_TRUE(waitUntil([&] { return logHas("main window shown"); })) << log();

    drive.stall();
    EXPECT_EQ(later({"--device", "*", "--files", drive.path() + "/outbox"}).exitCode,
              AnotherInstance);
    ASSERT_TRUE(waitUntil([&] { return logHas("a later start sends files to *"); })) << log();
    EXPECT_EQ(later({}).exitCode, AnotherInstance);
    EXPECT_TRUE(waitUntil([&] { return logCount("a later start asks for the window") == 2; }))
        << "the window waited for the drive\n"
        << log();

    drive.resume();
    ASSERT_TRUE(service.waitForRequests("/api/v1/key/create", 1)) << log();
    EXPECT_EQ(lastKeyNames(), std::vector<std::string>{"outbox/notes.txt"});
    EXPECT_EQ(stop(*first), 0) << first->stderrText();
}

TEST_F(ProgramTest, AScheduledStartRunsOnlyTheFirstTime)
{
    // The very first start: the window, until the session ends it.
    auto first = start({"--schtasks"});
    EXPECT_EQ(stop(*first), 0);
    // Any later one runs the start-up and the teardown and goes.
    const auto second = later({"--schtasks"});
    EXPECT_EQ(second.exitCode, AnotherInstance) << second.err;
    EXPECT_EQ(logCount("------------V 3.5.17------------"), 2u);
    EXPECT_NE(readFile(data + "/config/config.ini").find("RUNCOUNT=2"), std::string::npos);
}

TEST_F(ProgramTest, AConsoleStartLogsToTheStandardOutputAndMakesNoWindow)
{
    auto console = start({"--console"});
    EXPECT_EQ(stop(*console), 0) << console->stderrText();
    const std::string out = console->stdoutText();
    // The lines after the start-up reach the standard output as well as the file.
    EXPECT_NE(out.find("termination requested\n"), std::string::npos) << out;
    EXPECT_TRUE(logHas("termination requested"));
    // The banner comes before the option is read: the file alone has it.
    EXPECT_EQ(out.find("------------V 3.5.17------------"), std::string::npos) << out;
    EXPECT_EQ(console->stderrText().find("termination requested"), std::string::npos);
    EXPECT_FALSE(logHas("main window shown")) << log();
    EXPECT_FALSE(logHas("main window painted"));
}

TEST_F(ProgramTest, AStartWithoutItsDatabaseSaysWhyAndEndsThroughTheTeardown)
{
    // A file where the database's folder belongs: the database cannot open.
    writeFile(data + "/history", "not a folder");
    env["PARCELORA_AUTOMATION"] = "stdin";
    ChildProcess child(program(), {}, env);
    ASSERT_TRUE(waitUntil([&] { return logHas("automation reads standard input"); }))
        << child.stderrText();
    {
        // Its start not over, the program takes no requests: a later start
        // waits for it a while, then says it is still starting.
        ChildProcess second(program(), {}, env);
        EXPECT_TRUE(waitUntil([&] {
            return second.stderrText().find("another instance is still starting") !=
                   std::string::npos;
        })) << second.stderrText();
    }
    // The program waits for the user to read the message.
    child.writeStdin("press CustomPopUpWidget/Close\n");
    const auto code = child.waitForExit();
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 1) << child.stderrText();
    EXPECT_TRUE(logHas("automation press on CustomPopUpWidget/Close")) << log();
    EXPECT_NE(child.stderrText().find("history database cannot be opened"), std::string::npos)
        << child.stderrText();
    EXPECT_TRUE(logHas("the history database cannot be opened"));
    // Nothing reached the service: the start stopped before the core ran.
    EXPECT_EQ(service.requests("/api/v1/device/create").size(), 0u);
}

TEST_F(ProgramTest, AStartToTheTrayShowsTheWindowWhereTheDesktopHasNoTray)
{
    // The offscreen desktop has no tray.
    auto first = start({"--tray"});
    EXPECT_TRUE(waitUntil([&] { return logHas("main window shown"); })) << log();
    EXPECT_EQ(stop(*first), 0);
}

TEST_F(ProgramTest, AStartToTheTrayOutlivesTheMessagesItsUserAnswers)
{
    ParceloraTest::XDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the X server did not start";
    ChildProcess tray(TestEnvironment::binDir() + "/program_tray_host", {},
                      {{"DISPLAY", display.name()}});
    ASSERT_TRUE(tray.waitForLine([](const std::string& line) { return line == "ready"; }))
        << tray.stderrText();
    Json::Value update;
    update["version"] = "99.0.0";
    update["need_update"] = "yes";
    update["location"] = "https://127.0.0.1/parcelora-setup.sh";
    service.control("POST", "update", update);
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display.name();
    env["PARCELORA_AUTOMATION"] = "stdin";

    auto first = start({"--tray"});
    first->writeStdin("press CustomPopUpWidget/No\n");
    ASSERT_TRUE(waitUntil([&] { return logHas("automation press on CustomPopUpWidget/No"); }))
        << log();
    // The window stayed in the tray all along.
    EXPECT_FALSE(logHas("main window shown"));
    // Still running: a later start finds it and hands over.
    EXPECT_EQ(later({}).exitCode, AnotherInstance);
    EXPECT_TRUE(waitUntil([&] { return logHas("a later start asks for the window"); })) << log();
    EXPECT_EQ(stop(*first), 0) << first->stderrText();
}

TEST_F(ProgramTest, AnAcceptedUpdateEndsTheProgramWithoutWaitingForRetryingRequests)
{
    // The program with a stand-in updater beside it that only says it ran.
    const std::string updaterRan = TestEnvironment::makeTempDir("updater") + "/updater.ran";
    const std::string installed = installedWithUpdater("touch '" + updaterRan + "'");
    offerUpdate(true);
    silenceRegistration();
    env["PARCELORA_AUTOMATION"] = "stdin";

    ChildProcess child(installed, {}, env);
    ASSERT_TRUE(waitUntil([&] { return logHas("automation reads standard input"); }))
        << child.stderrText();
    ASSERT_TRUE(service.waitForRequests("/api/v1/device/create", 1));
    child.writeStdin("press CustomPopUpWidget/Yes\n");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(updaterRan); })) << log();
    // The updater waits for the program's end before the installer replaces
    // it: the program must not wait for an answer that may never come.
    const auto code = child.waitForExit();
    ASSERT_TRUE(code.has_value()) << "the program waited for its requests\n" << log();
    EXPECT_EQ(*code, 0) << child.stderrText();
    EXPECT_TRUE(logHas("main window closed"));
}

TEST_F(ProgramTest, ASilentServiceHoldsNoCloseBack)
{
    // Like the updater, the stand-in runs the installer only once the program
    // has let go of its instance lock.
    const std::string installerRan = TestEnvironment::makeTempDir("updater") + "/installer.ran";
    const std::string installed =
        installedWithUpdater("flock '" + std::string(std::getenv("XDG_RUNTIME_DIR")) +
                             "/parcelora.lock' touch '" + installerRan + "'");
    // Published nearby as well: every service of the window waits for the
    // device.
    writeConfig(settings(true));
    env["PARCELORA_AUTOMATION"] = "stdin";
    const struct
    {
        const char* name;
        bool update;
        const char* action;
    } cases[] = {
        {"the window's close", false, "close MainWidget"},
        {"an accepted update", true, "press CustomPopUpWidget/Yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data + "/log");
        service.reset();
        silenceRegistration();
        offerUpdate(c.update);

        ChildProcess child(installed, {}, env);
        ASSERT_TRUE(waitUntil([&] { return logHas("device list loaded"); })) << child.stderrText();
        ASSERT_TRUE(service.waitForRequests("/api/v1/device/create", 1));
        child.writeStdin(std::string(c.action) + "\n");
        const auto code = child.waitForExit(ParceloraTest::TestDelays::CloseBound);
        ASSERT_TRUE(code.has_value()) << "the program waited for the service\n" << log();
        EXPECT_EQ(*code, 0) << child.stderrText();
        if (c.update) {
            EXPECT_TRUE(waitUntil([&] { return fs::exists(installerRan); })) << log();
        }
    }
}

// The closes of the program while it sends, one case each: the service or
// the names gone silent, the history held by another program, a box open
// when the display goes; and while it receives onto a drive that stops
// answering.
class ProgramCloseTest;

struct CloseCase
{
    using Step = std::function<void(ProgramCloseTest&, ChildProcess&)>;
    enum Setting
    {
        Headless,
        // The program finds the service by name, through a name server that
        // never answers.
        SilentNames,
        // On an X display of the test's own.
        OnADisplay,
        // A receive into a folder on the test's FAT drive, in place of the
        // send; what goes quiet is the drive, with the receive's next write
        // waiting on it where no cancel reaches. The kernel ends the program
        // only once the drive answers: the close is over when the program
        // says it ends, and a start in the meantime runs in its place.
        OnAStalledDrive,
    };

    const char* name;
    Setting setting;
    // What goes quiet once the transfer is under way.
    Step quiet;
    Step close;
    int exitCode;
    // The transfer recorded as stopped by the user, or said lost in the log
    // with what it held.
    bool recorded;
    // The close comes while the comment dialog of a Resend is open, over the
    // room of a device a push to which did not get through; that entry is
    // kept as it was.
    bool resendAsked = false;
};

// A failing case names its row rather than dumping its bytes.
void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProgramCloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseCase>
{
public:
    // Another program (a database browser, a backup) holds the history
    // database write-locked until historyLock goes.
    void lockHistory()
    {
        historyLock = std::make_unique<SqliteLock>(data + "/history/history.DB", SqliteLock::Write);
        ASSERT_TRUE(historyLock->isHeld()) << historyLock->errorText();
    }

    // Whether the program has said it waits for the history, or has ended,
    // within the close's bound.
    bool waitsForHistoryOrEnded(ChildProcess& child) const
    {
        return waitUntil(
            [&] {
                return logHas("the history database is locked") ||
                       child.waitForExit(std::chrono::milliseconds(0)).has_value();
            },
            ParceloraTest::TestDelays::CloseBound);
    }

    // Before the start: a push of a small file to a device the service knows
    // that did not get through, its key still valid, as an earlier version
    // left it.
    void writeResendableEntry()
    {
        service.addDevice("peer-pc", "peer-password");
        const std::string file = TestEnvironment::makeTempDir("pushed") + "/notes.txt";
        writeFile(file, "some notes");
        const std::string history = data + "/history/history.DB";
        fs::create_directories(fs::path(history).parent_path());
        const std::string now = std::to_string(std::time(nullptr));
        std::string sql = OldHistorySchema;
        sql += "INSERT INTO PEERDEVTABLENAME VALUES ('peer-pc', 'Peer PC', 'Mina', 'Windows', 1, " +
               now + ", NULL);";
        sql += "INSERT INTO MAIN VALUES (1, 3, " + now + " - 600, 1, 'peer-pc', '', 'notes');";
        sql += "INSERT INTO FILE VALUES (1, 'notes.txt', '" + file + "', 10, 0, 1, 1);";
        sql += "INSERT INTO SEND24 VALUES (1, '123456', '', " + now + " + 86400, 1);";
        sqlite(history, sql);
    }

    // The device's room, and the comment dialog of the entry's Resend over it.
    void askResend(ChildProcess& child)
    {
        child.writeStdin("press MainWidget/peer-pc\npress MainWidget/resumeButton\n"
                         "type PushCommentWidget -\n");
        ASSERT_TRUE(waitUntil([&] { return logHas("automation type on PushCommentWidget"); }))
            << log();
    }

    std::unique_ptr<SqliteLock> historyLock;
    std::unique_ptr<ParceloraTest::XDisplay> display;
    std::unique_ptr<ParceloraTest::FatDrive> drive;
};

const CloseCase::Step serviceSilent = [](ProgramCloseTest& test, ChildProcess&) {
    test.silenceService();
};
const CloseCase::Step sessionEnds = [](ProgramCloseTest&, ChildProcess& child) {
    child.signal(SIGTERM);
};
const CloseCase::Step windowClosedAndAgreed = [](ProgramCloseTest&, ChildProcess& child) {
    child.writeStdin("close MainWidget\npress CustomPopUpWidget/Yes\n");
};
const CloseCase::Step driveStalls = [](ProgramCloseTest& test, ChildProcess&) {
    test.drive->stall();
};

const CloseCase closeCases[] = {
    {"the session's end", CloseCase::Headless, serviceSilent, sessionEnds, 0, true},
    {"the terminal closed", CloseCase::Headless, serviceSilent,
     [](ProgramCloseTest&, ChildProcess& child) { child.signal(SIGHUP); }, 0, true},
    {"the window's close, agreed", CloseCase::Headless, serviceSilent, windowClosedAndAgreed, 0,
     true},
    // A second close while the first still stops the transfer.
    {"the session's end, then the window's close", CloseCase::Headless, serviceSilent,
     [](ProgramCloseTest& test, ChildProcess& child) {
         child.signal(SIGTERM);
         ASSERT_TRUE(waitUntil([&] { return test.logHas("termination requested"); })) << test.log();
         child.writeStdin("close MainWidget\n");
     },
     0, true},
    {"the window's close, agreed, and again", CloseCase::Headless, serviceSilent,
     [](ProgramCloseTest& test, ChildProcess& child) {
         windowClosedAndAgreed(test, child);
         ASSERT_TRUE(waitUntil([&] {
             return test.logHas("automation press on CustomPopUpWidget/Yes");
         })) << test.log();
         child.writeStdin("close MainWidget\n");
     },
     0, true},
    // The network gone from under a laptop: every name the program looks up
    // waits for a name server that never answers.
    {"the session's end with the names unanswered", CloseCase::SilentNames,
     [](ProgramCloseTest& test, ChildProcess&) { test.names->forgetNames(); }, sessionEnds, 0,
     true},
    // Let go once the program says its entry waits for the lock.
    {"the session's end with the history locked a while", CloseCase::Headless,
     [](ProgramCloseTest& test, ChildProcess&) {
         test.silenceService();
         test.lockHistory();
     },
     [](ProgramCloseTest& test, ChildProcess& child) {
         child.signal(SIGTERM);
         ASSERT_TRUE(test.waitsForHistoryOrEnded(child)) << test.log();
         test.historyLock.reset();
     },
     0, true},
    {"the session's end with the history locked throughout", CloseCase::Headless,
     [](ProgramCloseTest& test, ChildProcess&) {
         test.silenceService();
         test.lockHistory();
     },
     sessionEnds, 0, false},
    {"the display lost with a box open", CloseCase::OnADisplay, serviceSilent,
     [](ProgramCloseTest& test, ChildProcess& child) {
         // The window's close asks whether to cancel the transfer; an action
         // that does nothing, once the question is open.
         child.writeStdin("close MainWidget\ntype CustomPopUpWidget -\n");
         ASSERT_TRUE(waitUntil([&] { return test.logHas("automation type on CustomPopUpWidget"); }))
             << test.log();
         test.display.reset();
     },
     // The X11 plug-in's own exit, not an abort.
     1, true},
    // A dialog over a room belongs to the room, which the window's close
    // takes down: the close waits for the dialog's loop to return.
    {"the session's end with a room's dialog open", CloseCase::Headless, serviceSilent, sessionEnds,
     0, true, true},
    {"Ctrl+C with a room's dialog open", CloseCase::Headless, serviceSilent,
     [](ProgramCloseTest&, ChildProcess& child) { child.signal(SIGINT); }, 0, true, true},
    {"the terminal closed with a room's dialog open", CloseCase::Headless, serviceSilent,
     [](ProgramCloseTest&, ChildProcess& child) { child.signal(SIGHUP); }, 0, true, true},
    {"the window's close, agreed, with a room's dialog open", CloseCase::Headless, serviceSilent,
     windowClosedAndAgreed, 0, true, true},
    {"the display lost with a room's dialog open", CloseCase::OnADisplay, serviceSilent,
     [](ProgramCloseTest& test, ChildProcess&) { test.display.reset(); }, 1, true, true},
    {"the session's end with the receive stuck in a drive", CloseCase::OnAStalledDrive, driveStalls,
     sessionEnds, 0, true},
    {"the window's close, agreed, with the receive stuck in a drive", CloseCase::OnAStalledDrive,
     driveStalls, windowClosedAndAgreed, 0, true},
};

TEST_P(ProgramCloseTest, EveryCloseDuringATransferEndsWithinSecondsAndKeepsItsHistory)
{
    const CloseCase& c = GetParam();
    if (c.setting == CloseCase::SilentNames) {
        std::string reason;
        if (!ParceloraTest::SilentNameServer::available(reason))
            GTEST_SKIP() << reason;
        // A name asked of the server waits half a minute, far past any of the
        // close's own limits.
        names = std::make_unique<ParceloraTest::SilentNameServer>("timeout:30 attempts:1");
        serviceHost = "service.parcelora.test";
        names->name(serviceHost);
    }
    if (c.setting == CloseCase::OnADisplay) {
        display = std::make_unique<ParceloraTest::XDisplay>();
        ASSERT_FALSE(display->name().empty()) << "the X server did not start";
        env["QT_QPA_PLATFORM"] = "xcb";
        env["DISPLAY"] = display->name();
    }
    if (c.resendAsked)
        writeResendableEntry();
    std::unique_ptr<ChildProcess> child;
    std::unique_ptr<ChildProcess> peer;
    // A stalled drive answers again before the programs go, whatever happens
    // here: the kernel holds a program with a file open on it until then.
    struct DriveResumer
    {
        ProgramCloseTest& test;
        ~DriveResumer()
        {
            if (test.drive)
                test.drive->resume();
        }
    } resumer{*this};
    if (c.setting == CloseCase::OnAStalledDrive) {
        drive = std::make_unique<ParceloraTest::FatDrive>(TestEnvironment::makeTempDir("drive"));
        if (!drive->problem().empty())
            GTEST_SKIP() << drive->problem();
        // The close's own limits, as on a user's machine.
        env["PARCELORA_TIME_DIVISOR"] = "1";
        peer = receivingOntoTheDrive(child, *drive);
    } else {
        peer = sendingUnderWay(child);
    }
    ASSERT_TRUE(peer);
    c.quiet(*this, *child);
    ASSERT_FALSE(HasFatalFailure());
    if (c.resendAsked)
        askResend(*child);
    ASSERT_FALSE(HasFatalFailure());

    c.close(*this, *child);
    ASSERT_FALSE(HasFatalFailure());
    if (drive) {
        ASSERT_TRUE(waitUntil([&] { return logHas("ending with a task left behind"); },
                              ParceloraTest::TestDelays::CloseBound))
            << "the close waited for the drive\n"
            << log();
        // Its work ended (the window closed, the transfer recorded, the log
        // written) within the close's ten seconds, by the program's own
        // clock.
        const std::string began = logHas("termination requested")
                                      ? "termination requested"
                                      : "automation press on CustomPopUpWidget/Yes";
        const long long ended = logMsBetween(began, "ending with a task left behind");
        EXPECT_GE(ended, 0) << log();
        EXPECT_LT(ended, 10000) << log();
        EXPECT_TRUE(logHas("it is left behind")) << log();
        // A start while the drive still holds the ended program shows its
        // window, and ends as usual.
        ChildProcess next(program(), {}, env);
        EXPECT_TRUE(waitUntil([&] { return logCount("main window shown") == 2; }))
            << next.stderrText() << log();
        EXPECT_EQ(stop(next), 0) << next.stderrText();
        drive->resume();
    }
    const auto code = child->waitForExit(ParceloraTest::TestDelays::CloseBound);
    ASSERT_TRUE(code.has_value()) << "the program waited for what held it\n" << log();
    EXPECT_EQ(*code, c.exitCode) << child->stderrText();
    historyLock.reset();
    // The entry whose Resend was asked, failed as before.
    const std::string kept = c.resendAsked ? "1\n" : "";
    if (c.recorded) {
        // Stopped by the user, and recorded.
        EXPECT_EQ(historyResults(), kept + "3\n") << log();
    } else {
        EXPECT_EQ(historyResults(), kept) << log();
        // What the entry held is in the log: its result and its file.
        const std::string text = log();
        const std::size_t lost = text.find("history entry not written");
        ASSERT_NE(lost, std::string::npos) << text;
        EXPECT_NE(text.find("result 3", lost), std::string::npos) << text;
        EXPECT_NE(text.find("big.bin", lost), std::string::npos) << text;
        // Given up within the history's wait from the close's start, the
        // transfer's farewell included (which alone takes the service's
        // three seconds), and closed right after; a farewell followed by the
        // whole wait would take eleven. The margins are for a busy machine,
        // whose timers may fire late.
        const long long givenUp =
            logMsBetween("termination requested", "history entry not written");
        EXPECT_GE(givenUp, 0) << text;
        EXPECT_LT(givenUp, 9700) << text;
        const long long closed = logMsBetween("termination requested", "main window closed");
        EXPECT_GE(closed, 0) << text;
        EXPECT_LT(closed, 9900) << text;
    }
    if (drive)
        return;
    // The device left nearby searches while the transfer stopped: the
    // service's time for each ran at once.
    const std::string text = log();
    EXPECT_LT(text.find("withdrawing the device from nearby searches"),
              text.find("main window closed"))
        << text;
}

INSTANTIATE_TEST_SUITE_P(Closes, ProgramCloseTest, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return ParceloraTest::caseName(info.param.name);
                         });

// The receive folder on a drive that stops answering in the middle of a
// receive: the receive's thread waits in the file system, where no cancel
// reaches it. The close still ends the program within its bound, with the
// receive recorded, and leaves that thread behind.
TEST_F(ProgramTest, ACloseWithAReceiveStuckInADriveThatStoppedAnsweringEndsInTime)
{
    std::unique_ptr<ChildProcess> child;
    // Resumed before the programs go, whatever happens here.
    ParceloraTest::FatDrive drive(TestEnvironment::makeTempDir("drive"));
    if (!drive.problem().empty())
        GTEST_SKIP() << drive.problem();
    const auto sender = receivingOntoTheDrive(child, drive);
    ASSERT_TRUE(sender);
    // The receive's next write waits.
    drive.stall();

    child->signal(SIGTERM);
    // The program's end comes within the bound. The kernel finishes the exit
    // of a process that had a file open on a FUSE drive only once the drive
    // answers the file's last flush: the process is waited for after that.
    ASSERT_TRUE(waitUntil(
        [&] {
            return logHas("ending with a task left behind") ||
                   child->waitForExit(std::chrono::milliseconds(0)).has_value();
        },
        ParceloraTest::TestDelays::CloseBound))
        << "the close waited for the drive\n"
        << log();
    EXPECT_TRUE(logHas("it is left behind")) << log();
    drive.resume();
    EXPECT_EQ(child->waitForExit(), 0) << child->stderrText();
    // Stopped by the user, and recorded.
    EXPECT_EQ(historyResults(), "3\n") << log();
}

class ProgramLockedStartTest : public ProgramTest,
                               public ::testing::WithParamInterface<SqliteLock::Kind>
{
};

// Another program holds the history of an earlier version from before the
// start to its end: the start shows its window all the same, leaves the
// tables it could not upgrade for a later start, and ends as usual.
TEST_P(ProgramLockedStartTest, AStartShowsItsWindowWhileAnotherProgramHoldsTheHistory)
{
    const std::string history = data + "/history/history.DB";
    writeOldHistory(history);
    const std::string schema = sqlite(history, ".schema");
    auto lock = std::make_unique<SqliteLock>(history, GetParam());
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();

    auto child = start({});
    EXPECT_TRUE(waitUntil([&] { return logHas("main window shown"); })) << log();
    EXPECT_EQ(stop(*child), 0) << child->stderrText();
    lock.reset();
    EXPECT_EQ(sqlite(history, ".schema"), schema);
}

INSTANTIATE_TEST_SUITE_P(Locks, ProgramLockedStartTest,
                         ::testing::Values(SqliteLock::Write, SqliteLock::Read),
                         [](const ::testing::TestParamInfo<SqliteLock::Kind>& info) {
                             return std::string(ParceloraTest::lockKindName(info.param));
                         });

TEST_F(ProgramTest, ALaterStartWhileTheFirstEndsRunsOnceItHasGone)
{
    const struct
    {
        const char* name;
        // Starts the first and sets it on its way out.
        std::function<std::unique_ptr<ChildProcess>()> closing;
    } cases[] = {
        {"withdrawing the device from nearby searches",
         [this] {
             writeConfig(settings(true));
             silenceRegistration();
             env["PARCELORA_AUTOMATION"] = "stdin";
             auto first =
                 std::make_unique<ChildProcess>(program(), std::vector<std::string>{}, env);
             EXPECT_TRUE(waitUntil([&] { return logHas("device list loaded"); }))
                 << first->stderrText();
             first->writeStdin("close MainWidget\n");
             // On its way out, withdrawing the device from a service that
             // never answers.
             EXPECT_TRUE(waitUntil([&] { return logHas("main window closed"); })) << log();
             return first;
         }},
        {"stopping its transfer",
         [this] {
             std::unique_ptr<ChildProcess> first;
             if (!sendingToASilentService(first))
                 return first;
             // The window is still open while the transfer stops.
             first->signal(SIGTERM);
             EXPECT_TRUE(waitUntil([&] { return logHas("termination requested"); })) << log();
             return first;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::resetUserFolders();
        service.reset();
        std::unique_ptr<ChildProcess> first = c.closing();
        ASSERT_FALSE(HasFailure());

        ChildProcess second(program(), {}, env);
        const auto firstCode = first->waitForExit();
        ASSERT_TRUE(firstCode.has_value()) << "the first start did not end\n" << log();
        // The later start ran in its place instead of handing its request
        // over to a program on its way out.
        ASSERT_TRUE(waitUntil([&] { return logCount("------------V 3.5.17------------") == 2; }))
            << second.stderrText();
        EXPECT_EQ(stop(second), 0) << second.stderrText();
    }
}

TEST_F(ProgramTest, AQuitAskedWhileAMessageOfTheStartIsOpenEndsTheProgram)
{
    // The start's message about the device comes before the main loop runs.
    const std::string file = TestEnvironment::makeTempDir("pick") + "/one.bin";
    writeFile(file, "one");
    env["PARCELORA_AUTOMATION"] = "stdin";
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "Ctrl+C" : "the session ending");
        fs::remove_all(data + "/log");
        auto child = start({"--device", "nosuch", "--files", file});
        // An action that does nothing, once the message is open.
        child->writeStdin("type CustomPopUpWidget -\n");
        ASSERT_TRUE(waitUntil([&] { return logHas("automation type on CustomPopUpWidget"); }))
            << log();
        child->signal(sig);
        const auto code = child->waitForExit();
        ASSERT_TRUE(code.has_value()) << "the program did not end\n" << log();
        EXPECT_EQ(*code, 0) << child->stderrText();
        EXPECT_TRUE(logHas("termination requested"));
        EXPECT_TRUE(logHas("main window closed"));
    }
}

TEST_F(ProgramTest, CtrlCInTheTerminalOfTheGuiScriptStopsAndRecordsTheTransfer)
{
    // The script's own folder, with a log to follow.
    const std::string work = TestEnvironment::makeTempDir("gui-run");
    const std::string scriptData = work + "/data/Tolquin/Parcelora";
    fs::create_directories(scriptData + "/config");
    writeFile(scriptData + "/config/config.ini",
              "[General]\nFILELOG=true\nDESKDISCOVERFLAG=false\n");

    // Started as from a terminal without a display: the script leads a
    // process group of its own, which a Ctrl+C reaches as a whole.
    const std::string build = fs::path(TestEnvironment::binDir()).parent_path().string();
    ChildProcess script(
        "env",
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "setsid", "bash",
         std::string(PARCELORA_SOURCE_DIR) + "/scripts/gui.sh", build, "--device", "*", "--files",
         bigFile()},
        {{"PARCELORA_GUI_DIR", work},
         {"PARCELORA_TIME_DIVISOR", "20"},
         {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}});
    const std::string listening = "service stand-in listening at ";
    const auto started =
        script.waitForLine([&](const std::string& line) { return line.rfind(listening, 0) == 0; });
    ASSERT_TRUE(started) << script.stderrText();
    const std::string base = started->substr(listening.size());
    const auto receiver = stalledReceiver(base);
    ASSERT_TRUE(receiver) << script.stderrText() << programLog(scriptData);
    ASSERT_TRUE(waitUntil([&] {
        return programLog(scriptData).find("transfer card added") != std::string::npos;
    })) << programLog(scriptData);

    ASSERT_EQ(::kill(-script.pid(), SIGINT), 0);
    const auto code = script.waitForExit();
    receiver->signal(SIGKILL);
    ASSERT_TRUE(code.has_value()) << "the script did not end\n" << script.stderrText();
    EXPECT_EQ(*code, 0) << script.stdoutText() << script.stderrText();
    EXPECT_EQ(script.stderrText().find("X11 connection broke"), std::string::npos)
        << script.stderrText();
    // Stopped by the user, and recorded.
    EXPECT_EQ(sqlite(scriptData + "/history/history.DB", "SELECT RESULT FROM MAIN"), "3\n")
        << programLog(scriptData);
}

TEST_F(ProgramTest, ADisplayThatGoesEndsTheProgramWithItsTransfersStoppedAndRecorded)
{
    env["QT_QPA_PLATFORM"] = "xcb";
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "the service silent" : "the service answering");
        TestEnvironment::resetUserFolders();
        writeConfig(settings(false));
        service.reset();
        auto display = std::make_unique<ParceloraTest::XDisplay>();
        ASSERT_FALSE(display->name().empty()) << "the X server did not start";
        env["DISPLAY"] = display->name();
        auto child = start({"--device", "*", "--files", bigFile()});
        const auto receiver = stalledReceiver(service.baseUrl());
        ASSERT_TRUE(receiver) << child->stderrText() << log();

        // The transfer shows in the window.
        ASSERT_TRUE(waitUntil([&] { return logHas("transfer card added"); })) << log();
        if (silent)
            silenceService();
        display.reset();
        const auto code = child->waitForExit(ParceloraTest::TestDelays::CloseBound);
        receiver->signal(SIGKILL);
        ASSERT_TRUE(code.has_value()) << "the program did not end\n" << child->stderrText();
        // The X11 plug-in's own exit, not an abort.
        EXPECT_EQ(*code, 1) << child->stderrText();
        EXPECT_TRUE(logHas("the display is gone")) << log();
        EXPECT_EQ(historyResults(), "3\n") << log();
    }
}

TEST_F(ProgramTest, TheScriptsSettingsReachTheServiceDouble)
{
    // The settings the demo scripts write, in place of the fixture's.
    const std::string work = TestEnvironment::makeTempDir("script");
    const auto written = ChildProcess::run(
        "bash",
        {"-c", "set -e; source \"$1\"; base=$2; write_config \"$3\" <<< 'FILELOG=true'", "bash",
         std::string(PARCELORA_SOURCE_DIR) + "/scripts/service.sh", service.baseUrl(), work});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    ASSERT_NE(readFile(data + "/config/config.ini").find("RECVPATH=" + work + "/inbox"),
              std::string::npos);

    // The window's first showing is counted at the analytics endpoint.
    auto child = start({});
    EXPECT_TRUE(waitUntil([&] { return !service.analyticsHits().empty(); }))
        << service.requests().toStyledString();
    EXPECT_EQ(stop(*child), 0);
}

} // namespace
