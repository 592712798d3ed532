#include "ChildProcess.h"
#include "ProgramLog.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "WaitUntil.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>

// Two devices, each the program in a child process with a data folder of its
// own, on one X display, against the service double; the test drives their
// windows through the program's automation input and compares what arrived
// with what was sent.

namespace fs = std::filesystem;
using ParceloraTest::ChildProcess;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using ParceloraTest::TestService;
using ParceloraTest::waitUntil;
using ParceloraTest::writeFile;

namespace {

using Tree = std::map<std::string, std::string>;

// Every file below the folder with its content, by relative path.
Tree readTree(const fs::path& root)
{
    Tree tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        // The receiver may rename a temporary file during the walk: the
        // relative path is taken lexically, without asking the file system.
        if (it->is_regular_file(error))
            tree[it->path().lexically_relative(root).string()] = readFile(it->path().string());
    }
    return tree;
}

// One device: the program with its own home, data, runtime and temporary
// folders, receiving into an inbox of its own.
class Device
{
public:
    Device(const std::string& label, const TestService& service, const std::string& display)
    {
        const std::string root = TestEnvironment::makeTempDir(label);
        for (const char* dir : {"home", "config", "data", "cache", "run", "tmp", "inbox"})
            fs::create_directories(root + "/" + dir);
        fs::permissions(root + "/run", fs::perms::owner_all);
        inbox = root + "/inbox";
        data = root + "/data/Tolquin/Parcelora";
        env = {{"HOME", root + "/home"},
               {"XDG_CONFIG_HOME", root + "/config"},
               {"XDG_DATA_HOME", root + "/data"},
               {"XDG_CACHE_HOME", root + "/cache"},
               {"XDG_RUNTIME_DIR", root + "/run"},
               {"TMPDIR", root + "/tmp"},
               {"PARCELORA_REGISTRY_ROOT", root + "/registry"},
               {"DISPLAY", display},
               {"QT_QPA_PLATFORM", "xcb"},
               {"PARCELORA_AUTOMATION", "stdin"},
               {"PARCELORA_TIME_DIVISOR", "20"},
               {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
        const std::string base = service.baseUrl();
        fs::create_directories(data + "/config");
        writeFile(data + "/config/config.ini",
                  "[General]\nAPIURL=" + service.apiUrl() + "\nPUSHURL=" + service.pushUrl() +
                      "\nUPDATEURL=" + base + "/update/version.php\nANALYTICSURL=" + base +
                      "/analytics\nPINGURL=" + base + "/ping/\nPARTNERURL=" + base +
                      "\nRECVPATH=" + inbox + "\nFILELOG=true\nDESKDISCOVERFLAG=false\n");
    }

    ~Device()
    {
        if (m_process) {
            m_process->signal(SIGTERM);
            m_process->waitForExit();
        }
    }

    // Starts the program and waits until its window takes actions.
    void start(const std::vector<std::string>& args = {})
    {
        m_process =
            std::make_unique<ChildProcess>(TestEnvironment::binDir() + "/parcelora", args, env);
        EXPECT_TRUE(waitUntil([&] { return logHas("automation reads standard input"); }))
            << m_process->stderrText();
    }

    void act(const std::string& line) { m_process->writeStdin(line + "\n"); }

    // Ends the program the way the session does; its exit status.
    int stop()
    {
        m_process->signal(SIGTERM);
        const auto code = m_process->waitForExit();
        const std::string err = m_process->stderrText();
        m_process.reset();
        EXPECT_TRUE(code.has_value()) << "the program did not end\n" << err;
        return code.value_or(-2);
    }

    // Logs in through the account menu of the home card and the log-in dialog.
    void logIn(const std::string& user, const std::string& password)
    {
        act("press MainWidget/UserInfoWidget");
        act("press LogoutWidget/login");
        act("type LoginPopUpWidget/userName " + user);
        act("type LoginPopUpWidget/password " + password);
        act("press LoginPopUpWidget/login");
    }

    // A value the program keeps in its settings; empty while it has none.
    std::string setting(const std::string& name) const
    {
        const std::string text = readFile(data + "/config/config.ini");
        std::smatch match;
        const std::regex line("(^|\\n)" + name + "=([^\\r\\n]*)");
        return std::regex_search(text, match, line) ? match[2].str() : std::string();
    }

    // Whether the device is one this program knows and may send to; false
    // too while the program holds its database locked.
    bool knowsDevice(const std::string& devId) const
    {
        const auto result = ChildProcess::run(
            "sqlite3",
            {"-readonly", data + "/history/history.DB",
             "SELECT COUNT(*) FROM PEERDEVTABLENAME WHERE HIDDEN = 0 AND DEVID = '" + devId + "'"});
        return result.exitCode == 0 && result.out == "1\n";
    }

    std::string log() const { return programLog(data); }
    bool logHas(const std::string& line) const { return log().find(line) != std::string::npos; }

    std::string inbox;
    std::string data;
    ChildProcess::Env env;

private:
    std::unique_ptr<ChildProcess> m_process;
};

class EndToEndTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_FALSE(display.name().empty()) << "the X server did not start";
        // A folder with a nested tree, one file larger than a single read.
        source = fs::path(TestEnvironment::makeTempDir("outbox")) / "album";
        writeFile((source / "notes.txt").string(), "first notes\n");
        std::string large;
        for (unsigned i = 0; i < 300000; ++i)
            large.push_back(char('a' + (i * 7919u) % 26u));
        writeFile((source / "pictures" / "large.bin").string(), large);
        writeFile((source / "pictures" / "deeper" / "last.txt").string(), "the last one");
    }

    // The key the service made for the one send by key.
    std::string onlyKey()
    {
        std::string key;
        EXPECT_TRUE(service.waitForTransfers([&](const Json::Value& state) {
            const auto names = state["keys"].getMemberNames();
            if (names.size() != 1)
                return false;
            key = names.front();
            return true;
        }));
        return key;
    }

    // The key the service made in the mode ("upload" for a share link).
    std::string keyOfMode(const std::string& mode)
    {
        std::string key;
        EXPECT_TRUE(service.waitForTransfers([&](const Json::Value& state) {
            for (const auto& name : state["keys"].getMemberNames()) {
                if (state["keys"][name]["mode"].asString() == mode)
                    key = name;
            }
            return !key.empty();
        }));
        return key;
    }

    // Waits until the receiver holds the sent folder as it was sent.
    void expectArrived(const Device& receiver)
    {
        expectTree(fs::path(receiver.inbox) / "album", readTree(source));
    }

    static void expectTree(const fs::path& arrived, const Tree& sent)
    {
        EXPECT_TRUE(waitUntil([&] { return readTree(arrived) == sent; }))
            << "received " << readTree(arrived).size() << " of " << sent.size() << " files";
    }

    // The sender's window opens with the folder handed to it, sending by
    // key; the receiver types the key into its Input Key dialog. With a share
    // link the waiting dialog first turns the send into one of the folder.
    void moveFolderByTypedKey(bool shareLink)
    {
        Device receiver("receiver", service, display.name());
        Device sender("sender", service, display.name());
        receiver.start();
        sender.start({"--device", "*", "--files", source.string()});

        std::string key = onlyKey();
        ASSERT_FALSE(key.empty());
        if (shareLink) {
            sender.act("press WaitRecverWidget/shareButton");
            const std::string byKey = key;
            key = keyOfMode("upload");
            ASSERT_FALSE(key.empty());
            EXPECT_TRUE(service.waitForTransfers([&](const Json::Value& state) {
                return state["keys"][byKey]["channels"]["primary"]["phase"].asString() ==
                       "canceled";
            }));
        }
        receiver.act("receive " + key);
        expectArrived(receiver);
        if (shareLink) {
            EXPECT_TRUE(sender.logHas("automation press on WaitRecverWidget/shareButton"));
        }

        EXPECT_EQ(receiver.stop(), 0);
        EXPECT_EQ(sender.stop(), 0);
    }

    ParceloraTest::XDisplay display;
    TestService service;
    fs::path source;
};

TEST_F(EndToEndTest, AFolderMovesByKeyTypedIntoTheInputKeyDialog)
{
    moveFolderByTypedKey(false);
}

TEST_F(EndToEndTest, AFolderMovesByAKeyPushedToAnotherDeviceOfTheAccount)
{
    service.addUser("owner@example.com", "both-devices");
    Device receiver("receiver", service, display.name());
    Device sender("sender", service, display.name());
    // The toast stays up as long as it does for a user, so that a loaded
    // machine still finds it there to be clicked.
    receiver.env["PARCELORA_TIME_DIVISOR"] = "1";
    receiver.start();
    sender.start();
    std::string receiverId;
    ASSERT_TRUE(waitUntil([&] { return !(receiverId = receiver.setting("DEVID")).empty(); }));
    // The receiver's log-in makes it one of the account's devices; the
    // sender's then lists it.
    receiver.logIn("owner@example.com", "both-devices");
    ASSERT_TRUE(waitUntil([&] {
        const Json::Value tokens = service.state()["tokens"];
        for (const auto& name : tokens.getMemberNames()) {
            if (tokens[name]["device_id"].asString() == receiverId &&
                tokens[name]["user_id"].asString() == "owner@example.com")
                return true;
        }
        return false;
    }));
    sender.logIn("owner@example.com", "both-devices");
    ASSERT_TRUE(waitUntil([&] { return sender.knowsDevice(receiverId); }));

    // Sent to the device as the context menu sends: a later start hands the
    // folder over to the running program.
    ChildProcess menu(TestEnvironment::binDir() + "/parcelora",
                      {"--device", receiverId, "--files", source.string()}, sender.env);
    // A later start ends with -1 once it has handed over.
    EXPECT_EQ(menu.waitForExit(), 255) << menu.stderrText();

    // The toast opens the sender's room; the card there takes the key.
    receiver.act("press Toast");
    receiver.act("press MainWidget/notificationReceive");
    expectArrived(receiver);
    // It went by a key pushed to the receiver, not by one typed there.
    const Json::Value pushed = service.control("GET", "pushed-keys");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]["target"].asString(), receiverId);
    EXPECT_TRUE(receiver.logHas("automation press on MainWidget/notificationReceive"));

    EXPECT_EQ(receiver.stop(), 0);
    EXPECT_EQ(sender.stop(), 0);
}

TEST_F(EndToEndTest, ALinkOfThePartnerCloudIsReceivedOnceItsTermsAreAccepted)
{
    // The shared files: one larger than a single read.
    std::string large;
    for (unsigned i = 0; i < 300000; ++i)
        large.push_back(char('A' + (i * 31u) % 26u));
    const Tree shared = {{"report.txt", "the shared report\n"}, {"scan.dat", large}};
    Json::Value body(Json::objectValue);
    for (const auto& [name, text] : shared) {
        Json::Value file(Json::objectValue);
        file["name"] = name;
        file["text"] = text;
        body["files"].append(file);
    }
    const std::string key = service.control("POST", "linksharing/links", body)["key"].asString();
    ASSERT_FALSE(key.empty());

    Device receiver("receiver", service, display.name());
    receiver.start();
    receiver.act("receive " + key);
    receiver.act("press LinkSharingTermsDialog/buttonAccept");
    expectTree(receiver.inbox, shared);
    EXPECT_EQ(receiver.setting("SHARELINK_TERMS_ACCEPTED"), "true");

    EXPECT_EQ(receiver.stop(), 0);
}

TEST_F(EndToEndTest, AFolderMovesByAShareLinkMadeFromTheWaitingDialog)
{
    moveFolderByTypedKey(true);
}

} // namespace
