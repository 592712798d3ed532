// parcelora-cli run as a child process against the service double: what it
// prints, what it keeps in its data folder, and what the double saw.

#include "ChildProcess.h"
#include "NginxServer.h"
#include "TestEnvironment.h"
#include "TestService.h"
#include "WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ParceloraTest::TestService;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A parse failure is only recorded with EXPECT, with the reader's errors and the text, and
// whatever was read is still returned, so the test goes on.
Json::Value parseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << "\n"
        << text;
    return value;
}

// The rest of the first line of out that starts with "PREFIX ".
std::string valueAfter(const std::string& out, const std::string& prefix)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 is a starts-with test: with out "KEY 123\n" and prefix "KEY" the
        // result is "123". When no line matches, the empty result is what the tests assert
        // against.
        if (line.rfind(prefix + " ", 0) == 0)
            return line.substr(prefix.size() + 1);
    }
    return std::string();
}

// Every file and folder below root with its size (-1 for a folder).
std::map<std::string, std::intmax_t> treeOf(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::intmax_t> tree;
    // Keyed by full path; comparing two snapshots shows any file or folder that was added, removed
    // or resized.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        tree[entry.path().string()] =
            entry.is_directory() ? -1 : static_cast<std::intmax_t>(entry.file_size());
    }
    return tree;
}

int modeOf(const std::string& path)
{
    struct stat st;
    // -1 when the path cannot be stat'ed, which lets a test poll for a file to appear; otherwise
    // only the permission bits.
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

class DriverCli : public ::testing::Test
{
protected:
    // Global options go before the command, so every run talks to this test's service double and
    // keeps its state in this test's data folder.
    std::vector<std::string> withGlobals(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {"--api-url", service.apiUrl(), "--data-dir", dataDir};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    ChildProcess::Result cli(const std::vector<std::string>& args)
    {
        return ChildProcess::run(program(), withGlobals(args), env());
    }

    static std::string program() { return TestEnvironment::binDir() + "/parcelora-cli"; }
    // The divisor cuts the driver's time limits so runs end quickly against the local double.
    static ChildProcess::Env env() { return {{"PARCELORA_TIME_DIVISOR", "100"}}; }

    Json::Value storedCredential() const
    {
        return parseJson(ParceloraTest::readFile(credentialFile()));
    }
    std::string credentialFile() const { return dataDir + "/credential.json"; }

    // The users the double holds tokens for.
    std::vector<std::string> tokenUsers()
    {
        std::vector<std::string> users;
        const Json::Value tokens = service.state()["tokens"];
        for (const auto& name : tokens.getMemberNames()) {
            // Tokens without a string user_id are not counted.
            if (tokens[name]["user_id"].isString())
                users.push_back(tokens[name]["user_id"].asString());
        }
        return users;
    }

    TestService service;
    // Inside the private tree but not yet there: the driver creates it.
    std::string dataDir = TestEnvironment::makeTempDir("cli") + "/data";
};

TEST_F(DriverCli, RequestPrintsTheStatusAndTheAnswer)
{
    const auto result = cli({"request", "echo", R"({"probe": "x y"})"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The first line is the HTTP status and the rest is the answer's JSON body. Before any
    // register run, the echo reports no auth.
    ASSERT_EQ(result.out.rfind("STATUS 200\n", 0), 0u) << result.out;
    const Json::Value answer = parseJson(result.out.substr(result.out.find('\n') + 1));
    EXPECT_EQ(answer["auth"], "none");
    EXPECT_EQ(answer["request"]["probe"], "x y");

    const auto missing = cli({"request", "no/such/path"});
    // A 404 answer ends with exit code 1 but still prints its status line.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out.rfind("STATUS 404\n", 0), 0u) << missing.out;
}

TEST_F(DriverCli, RegisterKeepsTheDeviceForTheNextRun)
{
    const auto first = cli({"register"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string deviceId = valueAfter(first.out, "DEVICE");
    ASSERT_FALSE(deviceId.empty()) << first.out;
    EXPECT_TRUE(service.state()["devices"].isMember(deviceId));
    EXPECT_EQ(storedCredential()["device_id"], deviceId);
    EXPECT_FALSE(storedCredential()["device_password"].asString().empty());
    // Secrets are for the owner alone.
    EXPECT_EQ(modeOf(dataDir), 0700);
    EXPECT_EQ(modeOf(credentialFile()), 0600);

    const auto second = cli({"register"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(valueAfter(second.out, "DEVICE"), deviceId);
    // The second run reuses the stored device: one device/create in total, and one device/auth per
    // run.
    EXPECT_EQ(service.requests("/api/v1/device/create").size(), 1u);
    EXPECT_EQ(service.requests("/api/v1/auth/device").size(), 2u);

    // The stored registration also authorises a raw request.
    const auto echo = cli({"request", "echo"});
    EXPECT_EQ(parseJson(echo.out.substr(echo.out.find('\n') + 1))["device_id"], deviceId);
}

TEST_F(DriverCli, RegisterStoresTheDeviceAsSoonAsItIsRegistered)
{
    // The run cannot finish: its device report is held.
    service.script("/api/v1/device/update", parseJson(R"([{"delay_ms": 600000}])"));
    ChildProcess run(program(), withGlobals({"register"}), env());
    ASSERT_TRUE(service.waitForRequests("/api/v1/device/update", 1));

    // The file appears with mode 0600 while the run has not exited, so the device is stored before
    // the held report returns.
    ASSERT_TRUE(ParceloraTest::waitUntil([&] { return modeOf(credentialFile()) >= 0; }));
    ASSERT_EQ(modeOf(credentialFile()), 0600);
    EXPECT_TRUE(service.state()["devices"].isMember(storedCredential()["device_id"].asString()));
    EXPECT_FALSE(run.waitForExit(std::chrono::milliseconds(0)).has_value());

    // Interrupted, it gives up the held request and ends.
    run.signal(SIGINT);
    // SIGINT gives exit code 1 and only "interrupted" on stderr.
    EXPECT_EQ(run.waitForExit(), 1);
    EXPECT_EQ(run.stderrText(), "interrupted\n");
}

TEST_F(DriverCli, LoginAndLogoutChangeTheStoredUser)
{
    service.addUser("ann", "pw-ann-1");
    ASSERT_EQ(cli({"register"}).exitCode, 0);

    // The reason in words; the codes only with --verbose.
    const auto wrong = cli({"login", "ann", "pw-wrong"});
    EXPECT_EQ(wrong.exitCode, 1);
    // A refused log-in exits 1, prints nothing on stdout, and leaves the stored user empty with no
    // user token issued.
    EXPECT_EQ(wrong.err, "failed: the service did not accept the user or the password\n");
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(storedCredential()["user_id"], "");
    EXPECT_TRUE(tokenUsers().empty());
    const auto wrongVerbose = cli({"--verbose", "login", "ann", "pw-wrong"});
    EXPECT_EQ(wrongVerbose.exitCode, 1);
    EXPECT_THAT(wrongVerbose.err, HasSubstr("event 518 ERROR_SERVER_AUTHENTICATION\n"));
    EXPECT_THAT(wrongVerbose.err, HasSubstr("event 259 FINISHED_ERROR\n"));
    EXPECT_THAT(wrongVerbose.err,
                HasSubstr("failed: the service did not accept the user or the password\n"));

    const auto login = cli({"--verbose", "login", "ann", "pw-ann-1"});
    EXPECT_EQ(login.exitCode, 0) << login.err;
    EXPECT_THAT(login.out, HasSubstr("LOGGED_IN ann\n"));
    EXPECT_EQ(storedCredential()["user_id"], "ann");
    EXPECT_EQ(tokenUsers(), std::vector<std::string>{"ann"});
    // The log lines of --verbose show the requests but never the password.
    EXPECT_THAT(login.err, HasSubstr("auth/user"));
    EXPECT_THAT(login.err, Not(HasSubstr("pw-ann-1")));

    const auto logout = cli({"logout"});
    EXPECT_EQ(logout.exitCode, 0) << logout.err;
    EXPECT_THAT(logout.out, HasSubstr("LOGGED_OUT\n"));
    // Logout calls the service once and clears both the stored user and the password, keeping the
    // file's mode at 0600.
    EXPECT_EQ(service.requests("/api/v1/auth/logout").size(), 1u);
    EXPECT_EQ(storedCredential()["user_id"], "");
    EXPECT_EQ(storedCredential()["user_password"], "");
    EXPECT_EQ(modeOf(credentialFile()), 0600);

    // Later runs act for the device alone: nobody logs the user in again.
    // (Tokens live in a run's memory only; the one the log-in run got stays
    // issued until it expires.)
    EXPECT_EQ(cli({"update-device"}).exitCode, 0);
    EXPECT_EQ(tokenUsers(), std::vector<std::string>{"ann"});
    // The two refused log-ins and the one that was let in.
    EXPECT_EQ(service.requests("/api/v1/auth/user").size(), 3u);
}

TEST_F(DriverCli, AccountAndPictureCommandsRunTheirTasks)
{
    const auto created = cli({"account", "register", "ann@example.com", "pw-ann-1", "Ann"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_THAT(created.out, HasSubstr("REGISTERED ann@example.com\n"));
    EXPECT_EQ(service.state()["users"]["ann@example.com"]["user_name"], "Ann");

    const auto taken = cli({"account", "register", "ann@example.com", "pw-ann-1"});
    EXPECT_EQ(taken.exitCode, 1);
    // Registering an id that is taken fails with exit 1.
    EXPECT_THAT(taken.err, HasSubstr("failed: an account with this user id exists already\n"));

    const auto notLoggedIn = cli({"account", "update", "--name", "Ann B"});
    EXPECT_EQ(notLoggedIn.exitCode, 1);
    // account update needs a logged-in user.
    EXPECT_THAT(notLoggedIn.err, HasSubstr("failed: a user must be logged in first"));

    ASSERT_EQ(cli({"login", "ann@example.com", "pw-ann-1"}).exitCode, 0);
    const auto changed = cli({"account", "update", "--password", "pw-ann-2", "--name", "Ann B"});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(storedCredential()["user_password"], "pw-ann-2");
    EXPECT_EQ(service.state()["users"]["ann@example.com"]["password"], "pw-ann-2");

    const std::string picture = TestEnvironment::makeTempDir("pic") + "/me.jpg";
    static const char jpegish[] = "\xFF\xD8\xFF\xE0 not quite a JPEG \x00\x01\xFF\xD9";
    // sizeof minus one drops only the terminator, so the NUL inside is kept and the double's
    // stored size must equal every byte.
    const std::string bytes(jpegish, sizeof(jpegish) - 1);
    ParceloraTest::writeFile(picture, bytes);
    const auto uploaded = cli({"picture", "upload", picture});
    EXPECT_EQ(uploaded.exitCode, 0) << uploaded.err;
    EXPECT_THAT(uploaded.out, HasSubstr("UPLOADED\n"));
    const std::string deviceId = storedCredential()["device_id"].asString();
    EXPECT_EQ(service.control("GET", "pictures")[deviceId]["size"].asUInt64(), bytes.size());
    // A picture file that does not exist ends with exit 1.
    EXPECT_EQ(cli({"picture", "upload", picture + ".missing"}).exitCode, 1);

    const auto update = cli({"update-device"});
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_THAT(update.out, HasSubstr("NEED_UPDATE no\n"));

    const auto removed = cli({"account", "unregister"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_THAT(removed.out, HasSubstr("UNREGISTERED\n"));
    EXPECT_FALSE(service.state()["users"].isMember("ann@example.com"));
    EXPECT_EQ(storedCredential()["user_id"], "");

    // Malformed command lines end with exit 2, apart from the 1 of a failed action; each case has
    // at least two words for the trace.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"login", "ann"},
                                                {"account", "update"},
                                                {"account", "delete"},
                                                {"picture", "download", picture},
                                                {"register", "extra"}}) {
        SCOPED_TRACE(bad[0] + " " + bad[1]);
        EXPECT_EQ(cli(bad).exitCode, 2);
    }
}

TEST_F(DriverCli, HelpAndUnknownOptionsAreToldApart)
{
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const auto shown = ChildProcess::run(program(), {help}, env());
        EXPECT_EQ(shown.exitCode, 0);
        // Help goes to stdout with exit 0 and nothing on stderr.
        EXPECT_EQ(shown.out.rfind("usage: parcelora-cli ", 0), 0u) << shown.out;
        EXPECT_THAT(shown.out, HasSubstr("\n  receive KEY "));
        EXPECT_EQ(shown.err, "");
    }

    struct Case
    {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        // Before, an unknown option took the command as its value.
        {{"--bogus", "register"}, "unknown option --bogus\n"},
        {{"--api-url", service.apiUrl(), "-x", "register"}, "unknown option -x\n"},
        {{"register", "--data-dir"}, "usage: register\n"},
        {{"--data-dir"}, "option --data-dir needs a value\n"},
        {{"frobnicate"}, "unknown command frobnicate\n"},
        {{}, "usage: parcelora-cli "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const auto refused = ChildProcess::run(program(), c.args, env());
        // A refused command line exits 2, with its message at the start of stderr and nothing on
        // stdout. With no arguments at all the usage text is the message.
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err.rfind(c.said, 0), 0u) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    // No run reached the double, so arguments are checked before any request.
    EXPECT_EQ(service.requests().size(), 0u);
}

TEST_F(DriverCli, AFailedSendNamesTheFileThatIsMissing)
{
    const std::string folder = TestEnvironment::makeTempDir("send");
    ParceloraTest::writeFile(folder + "/here.txt", "here");
    const std::string missing = folder + "/not here.txt";
    const auto sent = ChildProcess::run(
        program(), withGlobals({"send", folder + "/here.txt", missing}),
        {{"PARCELORA_TIME_DIVISOR", "100"},
         {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}});
    EXPECT_EQ(sent.exitCode, 1);
    EXPECT_THAT(sent.err, HasSubstr("failed: " + missing + ": the file does not exist"));
    EXPECT_THAT(sent.err, Not(HasSubstr("ERROR_")));
    // No key was created, so the missing file is found before the service is asked. The message
    // names the path and carries no event code name.
    EXPECT_EQ(service.requests("/api/v1/key/create").size(), 0u);
}

// What a user can put right: the driver says what is wrong, in words, ends
// with an error and leaves nothing of the attempt behind: no key, no
// transfer begun, no file in the user's folders.
TEST_F(DriverCli, WhatTheUserCanPutRightIsToldAndNothingIsLeftBehind)
{
    const std::string work = TestEnvironment::makeTempDir("fix");
    const std::string photo = work + "/photo.jpg";
    ParceloraTest::writeFile(photo, std::string(5000, 'p'));
    const std::string secret = work + "/secret.txt";
    ParceloraTest::writeFile(secret, "secret");
    // 0200 makes the file write-only for its owner, so it cannot be read; 0500 gives the folder no
    // write bit.
    ASSERT_EQ(::chmod(secret.c_str(), 0200), 0);
    const std::string locked = work + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);

    // Root may read and write whatever the permissions say: the runs below
    // do without that power, as any other user does.
    std::string program = DriverCli::program();
    std::vector<std::string> front;
    if (::geteuid() == 0) {
        front = {"--inh-caps=-dac_override,-dac_read_search",
                 "--bounding-set=-dac_override,-dac_read_search", "--", program};
        // As root, the driver is started through setpriv with both capabilities dropped from the
        // inheritable and bounding sets; front holds setpriv's options and the driver's path, and
        // it is put before every case's arguments.
        program = "setpriv";
    }
    const ChildProcess::Env env = {
        {"PARCELORA_TIME_DIVISOR", "100"},
        {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
    // A TLS handshake counts towards a request's connect limit and its
    // low-speed window, which the divisor cuts below what a busy machine may
    // take for one: runs whose handshake must end in the certificate's
    // verdict keep the production limits.
    ChildProcess::Env handshakeEnv = env;
    handshakeEnv["PARCELORA_TIME_DIVISOR"] = "1";

    // A key whose files wait on the service.
    const auto stored = ChildProcess::run(DriverCli::program(),
                                          {"--api-url", service.apiUrl(), "--data-dir",
                                           work + "/sender", "send", "--mode", "upload", photo},
                                          env);
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    const std::string key = valueAfter(stored.out, "KEY");
    ASSERT_FALSE(key.empty()) << stored.out;

    // The service behind TLS with a certificate of its own, which answers
    // whoever trusts it.
    const ParceloraTest::ThrowAwayCertificate certificate;
    const ParceloraTest::NginxServer tls(TestEnvironment::makeTempDir("www"), certificate,
                                         "    location /api/ { proxy_pass " + service.baseUrl() +
                                             "; }\n");
    const std::string tlsApi = tls.url("/api/v1/");
    // The same TLS address works once the CA is given, so the untrusted-certificate case below
    // fails only for trust.
    const auto trusted = ChildProcess::run(DriverCli::program(),
                                           {"--api-url", tlsApi, "--ca-file", certificate.certFile,
                                            "--data-dir", dataDir, "request", "echo"},
                                           handshakeEnv);
    ASSERT_EQ(trusted.exitCode, 0) << trusted.err;
    ASSERT_THAT(trusted.out, HasSubstr("STATUS 200\n"));

    // A port found free on loopback, which the test never opens, as the host that cannot be
    // reached.
    const std::string closedApi =
        "http://127.0.0.1:" + std::to_string(TestEnvironment::freeLoopbackPort()) + "/api/v1/";
    const std::string noCa = work + "/no-such-ca.pem";
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::string said;
        // A reference to env or handshakeEnv, both declared above and outliving cases.
        const ChildProcess::Env& env;
    };
    const std::vector<Case> cases = {
        {"a receive folder that may not be written to",
         {"--api-url", service.apiUrl(), "receive", key, "--dir", locked},
         "failed: " + locked + ": the folder cannot be written to (Permission denied)\n",
         env},
        {"a file to send that may not be read",
         {"--api-url", service.apiUrl(), "send", photo, secret},
         "failed: " + secret + ": the file does not exist or cannot be read (Permission denied)\n",
         env},
        {"a host that cannot be reached",
         {"--api-url", closedApi, "request", "echo"},
         "failed: the service's host cannot be reached\n",
         env},
        {"a certificate that is not trusted",
         {"--api-url", tlsApi, "send", photo},
         "failed: the service's TLS certificate is not trusted (--ca-file names a CA to trust)\n",
         handshakeEnv},
        {"a CA file that cannot be read",
         {"--api-url", tlsApi, "--ca-file", noCa, "register"},
         "failed: the CA file " + noCa + " cannot be read or holds no certificate\n",
         env},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshots taken before each run: afterwards the files under work and the service's keys
        // must be exactly as they were.
        const auto files = treeOf(work);
        const std::string keys = service.transfers()["keys"].toStyledString();
        // The data folder is kept apart from the user's: a device registered
        // on the way is no trace of the failure.
        std::vector<std::string> args = front;
        args.insert(args.end(), {"--data-dir", dataDir});
        args.insert(args.end(), c.args.begin(), c.args.end());

        const auto failed = ChildProcess::run(program, args, c.env);
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_THAT(failed.err, HasSubstr(c.said));
        // No key line is printed for a failed run.
        EXPECT_THAT(failed.out, Not(HasSubstr("KEY ")));
        EXPECT_EQ(treeOf(work), files);
        EXPECT_EQ(service.transfers()["keys"].toStyledString(), keys);
    }
}

} // namespace
