#include "ChildProcess.h"
#include "ProgramLog.h"
#include "OldHistorySchema.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

// The program as a user starts it, in child processes with a data folder of
// their own, against the service double.

namespace fs = std::filesystem;
using ParceloraTest::ChildProcess;
using ParceloraTest::readFile;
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
        const std::string base = service.baseUrl();
        writeConfig({"APIURL=" + service.apiUrl(), "PUSHURL=" + service.pushUrl(),
                     "UPDATEURL=" + base + "/update/version.php",
                     "ANALYTICSURL=" + base + "/analytics/collect", "PINGURL=" + base + "/ping/",
                     "PARTNERURL=" + base, "RECVPATH=" + inbox, "FILELOG=true",
                     "DESKDISCOVERFLAG=false"});
        env = {{"QT_QPA_PLATFORM", "offscreen"},
               {"PARCELORA_TIME_DIVISOR", "20"},
               {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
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

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args)
    {
        auto child = std::make_unique<ChildProcess>(program(), args, env);
        EXPECT_TRUE(waitUntil([&] { return logHas("------------V 3.5.17------------"); }))
            << child->stderrText();
        return child;
    }
    ChildProcess::Result later(const std::vector<std::string>& args)
    {
        return ChildProcess::run(program(), args, env);
    }
    // Ends the program the way the session does and waits for its teardown.
    int stop(ChildProcess& child)
    {
        child.signal(SIGTERM);
        const auto code = child.waitForExit();
        EXPECT_TRUE(code.has_value()) << "the program did not end";
        return code.value_or(-2);
    }

    TestService service;
    std::string data;
    std::string inbox;
    ChildProcess::Env env;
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

TEST_F(ProgramTest, AStartWithoutItsDatabaseEndsThroughTheTeardown)
{
    // A file where the database's folder belongs: the database cannot open.
    writeFile(data + "/history", "not a folder");
    const auto result = later({});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("history database cannot be opened"), std::string::npos)
        << result.err;
    EXPECT_TRUE(logHas("the history database cannot be opened"));
    // Nothing reached the service: the start stopped before the core ran.
    EXPECT_EQ(service.requests("/api/v1/device/create").size(), 0u);
}

} // namespace
