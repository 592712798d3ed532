// Sending and receiving across processes with the command-line driver: the
// whole job by key, two receives into one folder at once, a receiver killed
// in the middle of a file that resumes from its temporary file, a receiver
// whose disk fills up or whose folder makes no file, and names taken in the
// folder while a file arrives, on an ordinary file system and on FAT.
#include "transfer_Fixture.h"

#include "CaseNames.h"
#include "ChildProcess.h"
#include "FatDrive.h"
#include "WaitUntil.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/StretchHasher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace TransferTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Velkaro::TransferTask;
using Velkaro::UploadTask;

namespace fs = std::filesystem;

namespace {

// The modification time the sender gives its files.
constexpr int SenderTime = 1500000000;

// Waits until the trace that `strace -f -o trace` writes says a thread was
// stopped by the signal it injected; that thread's id (its line names it).
std::optional<pid_t> stoppedByStrace(const std::string& trace)
{
    const std::string stop = " --- stopped by SIGSTOP ---";
    std::string traced;
    if (!ParceloraTest::waitUntil([&] {
            traced = ParceloraTest::readFile(trace);
            return traced.find(stop) != std::string::npos;
        }))
        return std::nullopt;
    const std::size_t end = traced.find(stop);
    const std::size_t start = traced.rfind('\n', end);
    return static_cast<pid_t>(std::stol(traced.substr(start == std::string::npos ? 0 : start + 1)));
}

class TransferDriverTest : public TransferFixture
{
protected:
    std::vector<std::string> driverArgs(const std::string& dataDir,
                                        const std::vector<std::string>& command) const
    {
        return TransferTest::driverArgs(service->apiUrl(), dataDir, command);
    }

    static ChildProcess::Env driverEnv()
    {
        return {{"PARCELORA_TIME_DIVISOR", "10"},
                {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
    }

    static std::string driver() { return driverProgram(); }

    std::unique_ptr<UploadTask> makeHeldSender(GatedSource& held, const std::wstring& name,
                                               int mode = TransferTask::MODE_DIRECT)
    {
        return makeHeldSender({{&held, name}}, mode);
    }

    // A sending task and its probe, started, and its key.
    struct Sending
    {
        std::unique_ptr<UploadTask> task;
        std::unique_ptr<TaskProbe> probe;
        std::string key;
    };
    void startSending(Sending& sending,
                      const std::vector<std::pair<GatedSource*, std::wstring>>& sources, int mode)
    {
        sending.task = makeHeldSender(sources, mode, SenderTime);
        sending.probe = std::make_unique<TaskProbe>(*sending.task);
        sending.probe->start();
        ASSERT_TRUE(sending.probe->waitFor(TransferTask::PREPARING_UPDATED_KEY));
        sending.key = Velkaro::toUtf8(sending.probe->key());
    }

    // Receives key into inbox with the driver over the data folder data,
    // and kills it once ready says so.
    void receiveUntilKilled(const std::string& data, const std::string& key,
                            const std::string& inbox, const std::function<bool()>& ready)
    {
        ChildProcess receiver(driver(), driverArgs(data, {"receive", key, "--dir", inbox}),
                              driverEnv());
        ASSERT_TRUE(ready()) << receiver.stderrText();
        receiver.signal(SIGKILL);
        ASSERT_TRUE(receiver.waitForExit());
    }

    // The same, killed right after its first call of syscall (on the file
    // path, when one is given), where its tracer stops it; meanwhile is done
    // once the receiver runs. With failed (an errno's name), the call is not
    // made and fails so instead.
    void receiveUntilKilledAfter(const std::string& data, const std::string& key,
                                 const std::string& inbox, const std::string& syscall,
                                 const std::string& path = std::string(),
                                 const std::function<bool()>& meanwhile = nullptr,
                                 const std::string& failed = std::string())
    {
        const std::string trace = data + ".trace";
        const std::string injected =
            syscall + (failed.empty() ? "" : ":error=" + failed) + ":signal=SIGSTOP:when=1";
        std::vector<std::string> args = {
            "-f",    "-qq", "-o", trace, "-e", "trace=" + syscall, "-e", "inject=" + injected,
            driver()};
        if (!path.empty())
            args.insert(args.begin(), {"-P", path});
        for (const std::string& arg : driverArgs(data, {"receive", key, "--dir", inbox}))
            args.push_back(arg);
        ChildProcess receiver("strace", args, driverEnv());
        if (meanwhile) {
            ASSERT_TRUE(meanwhile()) << receiver.stderrText();
        }
        const std::optional<pid_t> stopped = stoppedByStrace(trace);
        ASSERT_TRUE(stopped) << receiver.stderrText();
        ::kill(*stopped, SIGKILL);
        ASSERT_TRUE(receiver.waitForExit());
    }

    // Files move on the direct route one after another, passiveSide serving.
    void oneFileAtATime(const char* passiveSide)
    {
        Json::Value policy(Json::objectValue);
        policy["route"] = "direct";
        policy["passive_side"] = passiveSide;
        policy["parallel"] = false;
        setPolicy(policy);
    }

    // Files of the sender's time, one from each source, in this order.
    std::unique_ptr<UploadTask>
    makeHeldSender(const std::vector<std::pair<GatedSource*, std::wstring>>& sources, int mode,
                   int time = 0)
    {
        std::vector<UploadTask::Stream> streams(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            streams[i].name = sources[i].second;
            streams[i].size = sources[i].first->bytes().size();
            streams[i].time = time;
            streams[i].reader = sources[i].first->reader();
        }
        auto task = std::make_unique<UploadTask>(std::vector<std::wstring>(), streams, mode,
                                                 std::wstring());
        task->setCredential(&senderCredential);
        task->setOption(sendOption.get());
        return task;
    }

    // Names that others take in the receive folder: before the receive
    // starts, and while its file is held in the middle.
    struct Taken
    {
        const char* what;
        int mode;
        std::vector<std::string> before;
        std::vector<std::string> during;
        // Where the file ends up; empty where it cannot be placed.
        std::string placed;
        // Taken while the file is moved into place: once a link in its stead
        // was refused, before the move goes on.
        std::vector<std::string> moving = {};
    };

    // Each row into a folder of its own below folder.
    void receiveWhileNamesAreTaken(const std::vector<Taken>& rows, const std::string& folder)
    {
        int round = 0;
        for (const Taken& row : rows) {
            SCOPED_TRACE(row.what);
            ++round;
            receiveWhileNamesAreTaken(row, folder + "/inbox" + std::to_string(round),
                                      work + "/data" + std::to_string(round));
        }
    }

    // Sends same.bin by the row's route from a sender held in the middle of
    // it, receives it with the driver into inbox, takes the row's names there
    // and checks that the file and every other file are where they belong.
    void receiveWhileNamesAreTaken(const Taken& row, const std::string& inbox,
                                   const std::string& data)
    {
        constexpr std::uint64_t Held = 1 << 20;
        GatedSource held(patternBytes(2 << 20, 13), Held);
        auto sender = makeHeldSender(held, L"same.bin", row.mode);
        TaskProbe sending(*sender);
        sending.start();
        ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
        std::map<std::string, std::string> expected;
        const auto take = [&](const std::vector<std::string>& names) {
            for (const std::string& name : names) {
                expected[name] = "theirs: " + name;
                makeFile(inbox + "/" + name, expected[name]);
            }
        };
        take(row.before);
        std::string program = driver();
        std::vector<std::string> args =
            driverArgs(data, {"receive", Velkaro::toUtf8(sending.key()), "--dir", inbox});
        const std::string trace = data + ".trace";
        if (!row.moving.empty()) {
            // Stopped by its tracer right after its first link.
            args.insert(args.begin(), {"-f", "-qq", "-o", trace, "-e", "trace=linkat", "-e",
                                       "inject=linkat:signal=SIGSTOP:when=1", program});
            program = "strace";
        }
        ChildProcess receiver(program, args, driverEnv());
        const std::string temporary =
            (row.before.empty() ? "same.bin" : "same(1).bin") + std::string(".parcelora");
        ASSERT_TRUE(waitForFileSize(inbox + "/" + temporary, Held)) << receiver.stderrText();
        take(row.during);
        held.open();
        if (!row.moving.empty()) {
            const std::optional<pid_t> stopped = stoppedByStrace(trace);
            ASSERT_TRUE(stopped) << receiver.stderrText();
            take(row.moving);
            ::kill(*stopped, SIGCONT);
        }
        const std::optional<int> exitCode = receiver.waitForExit();

        // Where it cannot go, the whole file waits in its temporary file.
        expected[row.placed.empty() ? temporary : row.placed] = held.bytes();
        const auto tree = treeContents(inbox);
        EXPECT_TRUE(tree == expected) << "found:\n"
                                      << describe(tree) << "expected:\n"
                                      << describe(expected);
        const std::string said = receiver.stderrText();
        if (row.placed.empty()) {
            EXPECT_EQ(exitCode, 1) << said;
            EXPECT_THAT(said, HasSubstr("failed: same.bin: cannot be moved into place: the name "
                                        "and every numbered name (1 to 99) are taken in the "
                                        "folder"));
            EXPECT_THAT(said, Not(HasSubstr("same.bin: done")));
        } else {
            EXPECT_EQ(exitCode, 0) << said;
            EXPECT_THAT(receiver.stdoutText(), HasSubstr("received 1 file ("));
        }
    }
};

} // namespace

TEST_F(TransferDriverTest, SendsAFolderByKeyToAnotherProcess)
{
    const std::string sample = work + "/sample";
    makeFile(sample + "/readme.txt", "hello\n");
    makeFile(sample + "/photos/p1.jpg", patternBytes(200000, 7));
    makeFile(sample + "/\xC3\xA9t\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F.txt", "summer");
    fs::create_directories(sample + "/empty");
    // A name that would recolour the terminal if it were printed as it is.
    makeFile(sample + "/tint\x1b[31m.txt", "red");

    ChildProcess sender(driver(), driverArgs(work + "/sender-data", {"send", sample}), driverEnv());
    auto keyLine =
        sender.waitForLine([](const std::string& line) { return line.rfind("KEY ", 0) == 0; });
    ASSERT_TRUE(keyLine) << sender.stderrText();
    const std::string key = keyLine->substr(4);
    ASSERT_EQ(key.size(), 6u);

    const std::string inbox = work + "/inbox";
    auto received = ChildProcess::run(
        driver(), driverArgs(work + "/receiver-data", {"receive", key, "--dir", inbox}),
        driverEnv());
    EXPECT_EQ(received.exitCode, 0) << received.err;
    EXPECT_EQ(sender.waitForExit(), 0) << sender.stderrText();
    // Output for people: progress by file name, the result; no event codes.
    EXPECT_THAT(received.out, HasSubstr("received 4 files ("));
    EXPECT_THAT(received.err, HasSubstr("receiving 4 files ("));
    EXPECT_THAT(received.err, HasSubstr("sample/photos/p1.jpg: done\n"));
    EXPECT_THAT(received.err, HasSubstr("sample/tint?[31m.txt: done\n"));
    EXPECT_THAT(sender.stdoutText(), HasSubstr("sent 4 files ("));
    for (const std::string& text : {received.err, sender.stderrText()}) {
        EXPECT_THAT(text, Not(HasSubstr("event ")));
        EXPECT_THAT(text, Not(HasSubstr("TRANSFERRING_")));
        EXPECT_THAT(text, Not(HasSubstr("\x1b")));
    }

    // The receiver stores the control character as "_".
    auto expected = treeContents(sample);
    auto tinted = expected.extract("tint\x1b[31m.txt");
    tinted.key() = "tint_[31m.txt";
    expected.insert(std::move(tinted));
    EXPECT_EQ(treeContents(inbox + "/sample"), expected);
    // Only regular files travel: the empty sub-folder is neither marked on
    // the sender's disk nor sent.
    EXPECT_TRUE(fs::is_empty(sample + "/empty"));
    EXPECT_FALSE(fs::exists(inbox + "/sample/empty"));
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    // Each side keeps the device the service registered for it.
    EXPECT_TRUE(fs::exists(work + "/sender-data/credential.json"));
    EXPECT_TRUE(fs::exists(work + "/receiver-data/credential.json"));

    auto wrong = ChildProcess::run(
        driver(), driverArgs(work + "/receiver-data", {"receive", "999999", "--dir", inbox}),
        driverEnv());
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_THAT(wrong.err,
                HasSubstr("failed: key 999999: there is no such key, or it has expired"));
}

TEST_F(TransferDriverTest, TwoReceivesIntoOneFolderAtOnceKeepEveryFileWhole)
{
    // Each sender's files: the same name for different bytes, and one of its
    // own.
    const std::string a = std::string(2 << 20, 'a');
    const std::string b = std::string(2 << 20, 'b');
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> first;
        std::vector<std::pair<std::string, std::string>> second;
        // Both receivers keep their notes in one data folder.
        bool oneDataFolder;
    } rows[] = {
        {"one file each", {{"pic.jpg", a}}, {{"pic.jpg", b}}, false},
        {"two files each, one name shared",
         {{"pic.jpg", a}, {"first.txt", "first"}},
         {{"pic.jpg", b}, {"second.txt", "second"}},
         false},
        {"two files each, one data folder",
         {{"pic.jpg", a}, {"first.txt", "first"}},
         {{"pic.jpg", b}, {"second.txt", "second"}},
         true},
    };
    const std::string recv = "/transfer/ts1/recv";
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = work + "/round" + std::to_string(++round);
        std::vector<std::string> keys;
        std::multiset<std::string> sent;
        int side = 0;
        for (const auto* files : {&row.first, &row.second}) {
            const std::string source = base + "/source" + std::to_string(++side);
            std::vector<std::string> command = {"send", "--mode", "upload"};
            for (const auto& [name, bytes] : *files) {
                makeFile(source + "/" + name, bytes);
                command.push_back(source + "/" + name);
                sent.insert(bytes);
            }
            // Held until the relay store has every byte.
            ChildProcess sender(driver(),
                                driverArgs(base + "/sender" + std::to_string(side), command),
                                driverEnv());
            auto keyLine = sender.waitForLine(
                [](const std::string& line) { return line.rfind("KEY ", 0) == 0; });
            ASSERT_TRUE(keyLine) << sender.stderrText();
            keys.push_back(keyLine->substr(4));
            ASSERT_EQ(sender.waitForExit(), 0) << sender.stderrText();
        }

        // Both pick their names before either writes a byte: the opening
        // "query" answers wait until both asked, and so do the "transfer"
        // answers after them.
        Json::Value held(Json::arrayValue);
        for (int i = 0; i < 4; ++i) {
            Json::Value step(Json::objectValue);
            step["hold"] = true;
            step["pass"] = true;
            held.append(step);
        }
        service->script(recv, held);
        const std::size_t before = service->requests(recv).size();
        const std::string inbox = base + "/in";
        std::vector<std::unique_ptr<ChildProcess>> receivers;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string data =
                base + "/receiver" + (row.oneDataFolder ? std::string() : std::to_string(i));
            receivers.push_back(std::make_unique<ChildProcess>(
                driver(), driverArgs(data, {"receive", keys[i], "--dir", inbox}), driverEnv()));
        }
        for (std::size_t asked : {before + 2, before + 4}) {
            ASSERT_TRUE(service->waitForRequests(recv, asked));
            EXPECT_EQ(service->releaseHeld(recv), 2);
        }
        for (const auto& receiver : receivers) {
            EXPECT_EQ(receiver->waitForExit(), 0) << receiver->stderrText();
            EXPECT_THAT(receiver->stdoutText(), HasSubstr("received "));
        }

        // Every file whole, under its name or a numbered one; nothing else.
        const auto tree = treeContents(inbox);
        std::multiset<std::string> arrived;
        for (const auto& [name, bytes] : tree)
            arrived.insert(bytes);
        EXPECT_TRUE(arrived == sent) << ::testing::PrintToString(treeEntries(inbox));
        EXPECT_EQ(tree.count("pic.jpg") + tree.count("pic(1).jpg"), 2u);
        EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    }
}

// A receiver killed in the middle of a file resumes from its temporary file;
// and where the user removed that leftover meanwhile and the same file comes
// again by another key into the folder, neither receive touches the file of
// the other, and both end whole.
TEST_F(TransferDriverTest, KilledReceiverResumesFromItsTemporaryFile)
{
    const struct
    {
        const char* what;
        std::uint64_t size;
        // Where the sender is held while the receiver is killed.
        std::uint64_t held;
        // The leftover removed, and the same file on its way by another key,
        // held just before its end, while the receive runs again.
        bool sentAgain;
    } rows[] = {
        {"alone in the folder", 3 << 20, 1 << 20, false},
        // Past the first whole stretch of its bytes that the receive notes.
        {"its leftover removed, and the same file on its way by another key", 24 << 20, 17 << 20,
         true},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ++round;
        const std::string bytes = patternBytes(row.size, 9);
        GatedSource held(bytes, row.held);
        auto sender = makeHeldSender(held, L"movie.bin");
        TaskProbe sending(*sender);
        sending.start();
        ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
        const std::string key = Velkaro::toUtf8(sending.key());

        const std::string inbox = work + "/inbox" + std::to_string(round);
        const std::string data = work + "/receiver-data" + std::to_string(round);
        const std::string temporary = inbox + "/movie.bin.parcelora";
        ASSERT_NO_FATAL_FAILURE(receiveUntilKilled(
            data, key, inbox, [&] { return waitForFileSize(temporary, row.held); }));
        EXPECT_EQ(fs::file_size(temporary), row.held);

        GatedSource again(bytes, row.size - (1 << 20));
        std::unique_ptr<UploadTask> againSender;
        std::optional<TaskProbe> againSending;
        std::optional<ChildProcess> againReceiver;
        if (row.sentAgain) {
            fs::remove(temporary);
            againSender = makeHeldSender(again, L"movie.bin");
            againSending.emplace(*againSender);
            againSending->start();
            ASSERT_TRUE(againSending->waitFor(TransferTask::PREPARING_UPDATED_KEY));
            // Received by a program with data of its own: nothing there
            // explains the leftover away as gone.
            againReceiver.emplace(
                driver(),
                driverArgs(data + "-again",
                           {"receive", Velkaro::toUtf8(againSending->key()), "--dir", inbox}),
                driverEnv());
            ASSERT_TRUE(waitForFileSize(temporary, row.size - (1 << 20)))
                << againReceiver->stderrText();
        }
        held.open();
        auto second = ChildProcess::run(
            driver(), driverArgs(data, {"receive", key, "--dir", inbox}), driverEnv());
        EXPECT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS);
        std::map<std::string, std::string> expected = {{"movie.bin", bytes}};
        if (row.sentAgain) {
            // The other receive's file is as that receive left it.
            EXPECT_TRUE(ParceloraTest::readFile(temporary) ==
                        bytes.substr(0, row.size - (1 << 20)));
            again.open();
            EXPECT_EQ(againReceiver->waitForExit(), 0) << againReceiver->stderrText();
            EXPECT_EQ(againSending->finish(), TransferTask::FINISHED_SUCCESS);
            expected["movie(1).bin"] = bytes;
        }
        const auto found = treeContents(inbox);
        EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
        if (row.sentAgain)
            continue;
        // The second receiver told the server what it already held.
        bool reportedHeld = false;
        for (const Json::Value& request : service->requests("/transfer/ts1/recv")) {
            Json::Value body;
            Json::Reader().parse(request["body"].asString(), body);
            if (body["state"].asString() == "transfer" && body["file"].isArray() &&
                body["file"].size() == 1 && body["file"][0]["size"].asUInt64() == row.held)
                reportedHeld = true;
        }
        EXPECT_TRUE(reportedHeld);
    }
}

namespace {

// Record files left below a data folder.
std::vector<std::string> recordsLeft(const std::string& data)
{
    return treeEntries(data + "/partial");
}

// What the receivers said they held, exchange by exchange, in order.
std::vector<std::vector<std::uint64_t>> reportedHoldings(ParceloraTest::TestService& service)
{
    std::vector<std::vector<std::uint64_t>> reports;
    for (const Json::Value& request : service.requests("/transfer/ts1/recv")) {
        Json::Value body;
        if (!Json::Reader().parse(request["body"].asString(), body) || !body["file"].isArray())
            continue;
        std::vector<std::uint64_t> held;
        for (const Json::Value& file : body["file"])
            held.push_back(file["size"].asUInt64());
        reports.push_back(held);
    }
    return reports;
}

// A way for a receive to be killed after its first file was placed.
struct PlacementRow
{
    const char* name;
    int mode;
    const char* passiveSide;
    // The placed file's time is changed before the next run.
    bool touched;
    // Killed right after the first call of this system call, instead of on
    // the way of the second file: the move of the first file into place, or
    // the making of its temporary file.
    const char* killedAfter = nullptr;
    bool firstPlaced = true;
};

const PlacementRow PlacementRows[] = {
    {"senderServes", TransferTask::MODE_DIRECT, "sender", false},
    {"senderServes_killedAfterTheMove", TransferTask::MODE_DIRECT, "sender", false, "renameat2"},
    {"senderServes_killedAfterMakingTheFirstTemporaryFile", TransferTask::MODE_DIRECT, "sender",
     false, "openat2", false},
    {"senderServes_touchedSince", TransferTask::MODE_DIRECT, "sender", true},
    {"receiverServes_touchedSince", TransferTask::MODE_DIRECT, "receiver", true},
    {"upload_touchedSince", TransferTask::MODE_UPLOAD, "sender", true},
};

class PlacementKillTest : public TransferDriverTest,
                          public ::testing::WithParamInterface<PlacementRow>
{
};

} // namespace

// A receiver killed once its first file is in place (and the next one is on
// its way) is run again: both sides end in success, the file in place stays
// where it is and has the sender's time, also when the kill came before its
// time was set or its time changed since, and only the rest is fetched. So
// it is when it was killed between making the first temporary file and
// noting which file it made: the empty file is gone on from.
TEST_P(PlacementKillTest, AReceiveKilledAfterAPlacementResumesFetchingOnlyWhatIsMissing)
{
    const PlacementRow& row = GetParam();
    constexpr std::uint64_t FirstSize = 256 * 1024;
    constexpr std::uint64_t SecondSize = 1 << 20;
    oneFileAtATime(row.passiveSide);
    GatedSource first(patternBytes(FirstSize, 31), FirstSize);
    first.open();
    GatedSource second(patternBytes(SecondSize, 41), SecondSize / 2);
    Sending sending;
    ASSERT_NO_FATAL_FAILURE(
        startSending(sending, {{&first, L"f01.bin"}, {&second, L"f02.bin"}}, row.mode));
    const std::string& key = sending.key;
    const std::string inbox = work + "/placed";
    const std::string data = work + "/placed-data";
    if (row.killedAfter) {
        ASSERT_NO_FATAL_FAILURE(receiveUntilKilledAfter(data, key, inbox, row.killedAfter));
    } else {
        ASSERT_NO_FATAL_FAILURE(receiveUntilKilled(data, key, inbox, [&] {
            return waitForFileSize(inbox + "/f02.bin.parcelora", SecondSize / 2);
        }));
    }
    if (row.firstPlaced)
        ASSERT_EQ(ParceloraTest::readFile(inbox + "/f01.bin"), first.bytes());
    else
        ASSERT_EQ(ParceloraTest::readFile(inbox + "/f01.bin.parcelora"), "");
    if (row.touched)
        fs::last_write_time(inbox + "/f01.bin",
                            fs::last_write_time(inbox + "/f01.bin") - std::chrono::hours(5));
    second.open();

    auto again = ChildProcess::run(driver(), driverArgs(data, {"receive", key, "--dir", inbox}),
                                   driverEnv());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("received 2 files"));
    EXPECT_EQ(sending.probe->finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(sending.probe->codes());
    const std::map<std::string, std::string> expected = {{"f01.bin", first.bytes()},
                                                         {"f02.bin", second.bytes()}};
    const auto found = treeContents(inbox);
    EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
    EXPECT_EQ(modificationTime(inbox + "/f01.bin"), SenderTime);
    EXPECT_THAT(recordsLeft(data), IsEmpty());
    // The second run held the file in place whole, and the other one as far
    // as it had come.
    EXPECT_THAT(reportedHoldings(*service),
                Contains(std::vector<std::uint64_t>{row.firstPlaced ? FirstSize : 0,
                                                    row.killedAfter ? 0 : SecondSize / 2}));
}

INSTANTIATE_TEST_SUITE_P(Routes, PlacementKillTest, ::testing::ValuesIn(PlacementRows),
                         ParceloraTest::ByNameMember());

// A temporary file that had to take a numbered name in the middle of a round
// (another receive made its name first) is gone on from by the next run,
// though the receive was killed right after its first bytes went into it,
// before it noted its names again.
TEST_F(TransferDriverTest, ATemporaryFileRenamedMidRoundIsResumedAfterAKill)
{
    oneFileAtATime("sender");
    constexpr std::uint64_t Size = 1 << 20;
    GatedSource small(patternBytes(Size / 4, 51), Size / 8);
    GatedSource big(patternBytes(Size, 52), Size / 2);
    Sending sending;
    ASSERT_NO_FATAL_FAILURE(
        startSending(sending, {{&small, L"a.bin"}, {&big, L"big.bin"}}, TransferTask::MODE_DIRECT));
    const std::string inbox = work + "/inbox";
    const std::string data = work + "/receiver-data";
    const std::string theirs = "another receive's bytes";
    fs::create_directories(inbox);
    // The tracer knows the file by the path its descriptor leads to.
    const std::string renamed = fs::canonical(inbox).string() + "/big(1).bin.parcelora";
    ASSERT_NO_FATAL_FAILURE(
        receiveUntilKilledAfter(data, sending.key, inbox, "pwrite64", renamed, [&] {
            if (!waitForFileSize(inbox + "/a.bin.parcelora", Size / 8))
                return false;
            makeFile(inbox + "/big.bin.parcelora", theirs);
            small.open();
            return true;
        }));
    ASSERT_TRUE(fs::exists(inbox + "/big(1).bin.parcelora"));
    big.open();

    auto again = ChildProcess::run(
        driver(), driverArgs(data, {"receive", sending.key, "--dir", inbox}), driverEnv());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(sending.probe->finish(), TransferTask::FINISHED_SUCCESS);
    const std::map<std::string, std::string> expected = {
        {"a.bin", small.bytes()}, {"big(1).bin", big.bytes()}, {"big.bin.parcelora", theirs}};
    const auto found = treeContents(inbox);
    EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
    EXPECT_THAT(recordsLeft(data), IsEmpty());
}

// A receive onto a drive that keeps no birth times, killed right after the
// first bytes of a file went into its temporary file, while the sender's
// upload to it, which lands piece by piece, still brings the file's first
// 64 KiB (all of a small file, the head of a large one), is run again: the
// file arrives whole under its own name, and nothing else is left.
TEST_F(TransferDriverTest, AReceiveKilledInAFilesFirstStretchOnADriveWithoutBirthTimesResumesIt)
{
    if (ChildProcess::run("strace", {"-o", "/dev/null", "true"}).exitCode != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    const ParceloraTest::FatDrive fat(work);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    oneFileAtATime("receiver");
    const struct
    {
        const char* what;
        std::uint64_t size;
    } rows[] = {
        {"a small file", 30000},
        {"a large file", 400000},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ++round;
        GatedSource source(patternBytes(row.size, 80 + round), row.size);
        source.open();
        Sending sending;
        ASSERT_NO_FATAL_FAILURE(
            startSending(sending, {{&source, L"f2.bin"}}, TransferTask::MODE_DIRECT));
        const std::string inbox = fat.path() + "/inbox" + std::to_string(round);
        const std::string data = work + "/receiver-data" + std::to_string(round);
        fs::create_directories(inbox);
        // The tracer knows the file by the path its descriptor leads to.
        const std::string temporary = fs::canonical(inbox).string() + "/f2.bin.parcelora";
        ASSERT_NO_FATAL_FAILURE(
            receiveUntilKilledAfter(data, sending.key, inbox, "pwrite64", temporary));
        ASSERT_TRUE(fs::exists(temporary));
        EXPECT_GT(fs::file_size(temporary), 0u);
        EXPECT_LT(fs::file_size(temporary), Velkaro::StretchHasher::FirstStretch);

        auto again = ChildProcess::run(
            driver(), driverArgs(data, {"receive", sending.key, "--dir", inbox}), driverEnv());
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_THAT(again.out, HasSubstr("received 1 file ("));
        EXPECT_EQ(sending.probe->finish(), TransferTask::FINISHED_SUCCESS)
            << ::testing::PrintToString(sending.probe->codes());
        const std::map<std::string, std::string> expected = {{"f2.bin", source.bytes()}};
        const auto found = treeContents(inbox);
        EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
        EXPECT_THAT(recordsLeft(data), IsEmpty());
    }
}

// Where a move can neither refuse to replace nor be made by a second name,
// an empty file claims a file's name before the file is moved over it. A
// receive killed in between, before the empty file was noted or after, is
// run again: the file is whole under its own name, and nothing else is left.
TEST_F(TransferDriverTest, AReceiveKilledBetweenClaimingANameAndTheMoveOverItLeavesNothingElse)
{
    if (ChildProcess::run("strace", {"-o", "/dev/null", "true"}).exitCode != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    const ParceloraTest::FatDrive fat(work);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    oneFileAtATime("sender");
    const struct
    {
        const char* what;
        // Killed right after this call on the name (failed so instead).
        const char* syscall;
        const char* failed;
    } rows[] = {
        {"killed as the empty file is made", "openat", ""},
        {"killed as the file is moved over it", "renameat", "EIO"},
    };
    const std::string name = "claimed.bin";
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ++round;
        GatedSource source(patternBytes(30000, 90 + round), 30000);
        source.open();
        Sending sending;
        ASSERT_NO_FATAL_FAILURE(
            startSending(sending, {{&source, Velkaro::fromUtf8(name)}}, TransferTask::MODE_DIRECT));
        const std::string inbox = fat.path() + "/inbox" + std::to_string(round);
        const std::string data = work + "/receiver-data" + std::to_string(round);
        fs::create_directories(inbox);
        // The tracer knows the call by the name it is given.
        ASSERT_NO_FATAL_FAILURE(receiveUntilKilledAfter(data, sending.key, inbox, row.syscall, name,
                                                        nullptr, row.failed));
        ASSERT_TRUE(fs::exists(inbox + "/" + name));
        ASSERT_EQ(fs::file_size(inbox + "/" + name), 0u);
        ASSERT_TRUE(fs::exists(inbox + "/" + name + ".parcelora"));

        auto again = ChildProcess::run(
            driver(), driverArgs(data, {"receive", sending.key, "--dir", inbox}), driverEnv());
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_THAT(again.out, HasSubstr("received 1 file ("));
        EXPECT_EQ(sending.probe->finish(), TransferTask::FINISHED_SUCCESS)
            << ::testing::PrintToString(sending.probe->codes());
        const std::map<std::string, std::string> expected = {{name, source.bytes()}};
        const auto found = treeContents(inbox);
        EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
        EXPECT_THAT(recordsLeft(data), IsEmpty());
    }
}

// A receive killed at several moments, one of them right after a file was
// put in place, and run again each time, ends whole on both sides: every
// file once, nothing left behind, and no file that was whole before a kill
// fetched again.
TEST_F(TransferDriverTest, AReceiveKilledAgainAndAgainEndsWhole)
{
    oneFileAtATime("sender");
    constexpr std::size_t Files = 5;
    constexpr std::uint64_t Size = 768 * 1024;
    // Where the sender is held while the receiver is killed: at the start of
    // the second file, and somewhere in two of the later ones.
    std::mt19937 random(20261214);
    std::vector<std::optional<std::uint64_t>> gates(Files);
    gates[1] = 0;
    std::vector<std::size_t> later = {2, 3, 4};
    std::shuffle(later.begin(), later.end(), random);
    for (std::size_t i = 0; i < 2; ++i)
        gates[later[i]] = std::uniform_int_distribution<std::uint64_t>(1, Size - 1)(random);

    std::vector<std::unique_ptr<GatedSource>> sources;
    std::vector<std::pair<GatedSource*, std::wstring>> named;
    std::map<std::string, std::string> expected;
    for (std::size_t i = 0; i < Files; ++i) {
        sources.push_back(std::make_unique<GatedSource>(
            patternBytes(Size, static_cast<unsigned>(70 + i)), gates[i].value_or(Size)));
        if (!gates[i])
            sources.back()->open();
        const std::string name = "part" + std::to_string(i) + ".bin";
        named.emplace_back(sources.back().get(), Velkaro::fromUtf8(name));
        expected[name] = sources.back()->bytes();
    }
    Sending sending;
    ASSERT_NO_FATAL_FAILURE(startSending(sending, named, TransferTask::MODE_DIRECT));
    const std::string& key = sending.key;
    const std::string inbox = work + "/inbox";
    const std::string data = work + "/receiver-data";
    const auto run = [&] {
        return std::make_unique<ChildProcess>(
            driver(), driverArgs(data, {"receive", key, "--dir", inbox}), driverEnv());
    };
    auto receiver = run();
    for (std::size_t i = 0; i < Files; ++i) {
        if (!gates[i])
            continue;
        SCOPED_TRACE("killed in part" + std::to_string(i) + ".bin at " + std::to_string(*gates[i]));
        GatedSource& source = *sources[i];
        ASSERT_TRUE(ParceloraTest::waitUntil([&] { return source.reached(); }))
            << receiver->stderrText();
        receiver->signal(SIGKILL);
        ASSERT_TRUE(receiver->waitForExit());
        source.open();
        receiver = run();
    }
    EXPECT_EQ(receiver->waitForExit(), 0) << receiver->stderrText();
    EXPECT_EQ(sending.probe->finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(sending.probe->codes());
    const auto found = treeContents(inbox);
    EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
    EXPECT_THAT(recordsLeft(data), IsEmpty());
    // A file once whole at the receiver stays whole in every later report.
    std::vector<bool> whole(Files, false);
    for (const std::vector<std::uint64_t>& held : reportedHoldings(*service)) {
        for (std::size_t i = 0; i < held.size() && i < Files; ++i) {
            EXPECT_TRUE(!whole[i] || held[i] == Size) << "part" << i;
            whole[i] = whole[i] || held[i] == Size;
        }
    }
}

TEST_F(TransferDriverTest, FullDiskIsReported)
{
    if (ChildProcess::run("unshare", {"--mount", "true"}).exitCode != 0)
        GTEST_SKIP() << "no private mount namespace here";

    const std::string large = patternBytes(2 << 20, 11);
    GatedSource held(large, large.size());
    auto sender = makeHeldSender(held, L"large.bin");
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    // The receiver sees a 1 MiB volume as its download folder.
    const std::string small = work + "/small";
    fs::create_directories(small);
    std::vector<std::string> args = {
        "--mount", "sh",    "-c", "mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$@\"",
        small,     driver()};
    for (const std::string& arg : driverArgs(
             work + "/receiver-data", {"receive", Velkaro::toUtf8(sending.key()), "--dir", small}))
        args.push_back(arg);
    auto received = ChildProcess::run("unshare", args, driverEnv());
    EXPECT_NE(received.exitCode, 0);
    // Which file and what went wrong, without --verbose.
    EXPECT_THAT(received.err, HasSubstr("failed: large.bin: the disk is full (stopped at "));
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_ERROR);
}

// A name taken while the file arrives stays with whoever took it: the file
// takes the next free number of its own name, whichever numbered name it was
// to have, and where none is free it waits whole in its temporary file and
// the driver says why, never that it is done.
TEST_F(TransferDriverTest, ANameTakenWhileTheFileArrivesGivesTheNextFreeNumber)
{
    std::vector<std::string> every = {"same.bin"};
    for (int n = 1; n <= 99; ++n)
        every.push_back("same(" + std::to_string(n) + ").bin");
    const std::vector<Taken> rows = {
        {"direct, its numbered name",
         TransferTask::MODE_DIRECT,
         {"same.bin"},
         {"same(1).bin"},
         "same(2).bin"},
        {"upload, the name and its first number",
         TransferTask::MODE_UPLOAD,
         {},
         {"same.bin", "same(1).bin"},
         "same(2).bin"},
        {"direct, the name and every number", TransferTask::MODE_DIRECT, {}, every, ""},
        {"upload, every number",
         TransferTask::MODE_UPLOAD,
         {"same.bin"},
         {every.begin() + 1, every.end()},
         ""},
    };
    receiveWhileNamesAreTaken(rows, work);
}

// Where a rename cannot refuse to replace and no second name can be made by
// a link, the file is still placed whole, and a file that comes to stand at
// its name meanwhile, in any case of its letters, is never replaced.
TEST_F(TransferDriverTest, OnAFileSystemWithoutLinksAFileAtTheNameIsNeverReplaced)
{
    const ParceloraTest::FatDrive fat(work);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    const std::vector<Taken> rows = {
        {"nothing taken", TransferTask::MODE_DIRECT, {}, {}, "same.bin"},
        {"the name", TransferTask::MODE_UPLOAD, {}, {"same.bin"}, "same(1).bin"},
        {"the name in capitals", TransferTask::MODE_DIRECT, {}, {"SAME.BIN"}, "same(1).bin"},
        {"its numbered name",
         TransferTask::MODE_DIRECT,
         {"same.bin"},
         {"same(1).bin"},
         "same(2).bin"},
    };
    receiveWhileNamesAreTaken(rows, fat.path());
}

// Where a rename cannot refuse to replace, a file that comes to stand at the
// name in the very middle of the move into place is never replaced: the name
// is claimed before the file is moved over it.
TEST_F(TransferDriverTest, OnAFileSystemWithoutLinksANameTakenMidMoveIsNeverReplaced)
{
    if (ChildProcess::run("strace", {"-o", "/dev/null", "true"}).exitCode != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    const ParceloraTest::FatDrive fat(work);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    const std::vector<Taken> rows = {
        {"the name", TransferTask::MODE_DIRECT, {}, {}, "same(1).bin", {"same.bin"}},
        {"the name in capitals", TransferTask::MODE_UPLOAD, {}, {}, "same(1).bin", {"SAME.BIN"}},
    };
    receiveWhileNamesAreTaken(rows, fat.path());
}

// A folder that refuses to make a file (a FAT drive refuses some characters
// in names; here a folder below the receive folder takes no new entry at
// all): the receiver names the file and the system's reason.
TEST_F(TransferDriverTest, AFileTheFolderCannotCreateIsNamedWithTheSystemsReason)
{
    if (!immutableFlagWorks(work))
        GTEST_SKIP() << "the file system keeps no immutable flag";
    makeFile(work + "/out/docs/payload.bin", patternBytes(64 * 1024, 12));
    auto sender = makeSender({Velkaro::fromUtf8(work + "/out/docs")});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    const std::string inbox = work + "/inbox";
    fs::create_directories(inbox + "/docs");
    const MutableAtEnd mutableAtEnd(inbox + "/docs");
    ASSERT_TRUE(setImmutable(inbox + "/docs", true));
    auto received =
        ChildProcess::run(driver(),
                          driverArgs(work + "/receiver-data",
                                     {"receive", Velkaro::toUtf8(sending.key()), "--dir", inbox}),
                          driverEnv());
    EXPECT_EQ(received.exitCode, 1);
    EXPECT_THAT(received.err, HasSubstr("failed: docs/payload.bin: cannot be created in the "
                                        "folder: operation not permitted\n"));
    EXPECT_THAT(received.err, Not(HasSubstr("stopped at")));
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_ERROR);
}

// Every whole file that waits for a folder that takes new files but lets
// none be moved holds its file: many of them outnumber the descriptors a
// process may have open by default, but not those the system allows it.
TEST_F(TransferDriverTest, ManyWholeFilesWaitingOnTheFolderDoNotRunOutOfDescriptors)
{
    constexpr rlim_t Soft = 64;
    constexpr int Files = 150;
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4 * Files)
        GTEST_SKIP() << "the system allows too few open files: " << limit.rlim_max;
    std::vector<std::wstring> paths;
    for (int i = 0; i < Files; ++i) {
        const std::string path = work + "/out/f" + std::to_string(i) + ".bin";
        makeFile(path, patternBytes(1024, static_cast<unsigned>(i)));
        paths.push_back(Velkaro::fromUtf8(path));
    }
    auto sender = makeSender(paths);
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    const std::string inbox = work + "/inbox";
    fs::create_directories(inbox);
    const MutableAtEnd mutableAtEnd(inbox);
    if (!setAppendOnly(inbox, true))
        GTEST_SKIP() << "the file system keeps no append-only flag";
    std::vector<std::string> args = {"-c", "ulimit -Sn " + std::to_string(Soft) + " && exec \"$@\"",
                                     "sh", driver()};
    for (const std::string& arg : driverArgs(
             work + "/receiver-data", {"receive", Velkaro::toUtf8(sending.key()), "--dir", inbox}))
        args.push_back(arg);
    const auto received = ChildProcess::run("sh", args, driverEnv());
    EXPECT_EQ(received.exitCode, 1);
    ASSERT_THAT(received.err, Not(HasSubstr("open files")));
    // Each file waited whole until the receive gave up on the folder.
    std::vector<std::string> unsaid;
    for (int i = 0; i < Files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        if (received.err.find("\n" + name +
                              ": cannot be moved into place: operation not "
                              "permitted\n") == std::string::npos)
            unsaid.push_back(name);
    }
    EXPECT_THAT(unsaid, IsEmpty()) << received.err;
    sending.finish();
}
