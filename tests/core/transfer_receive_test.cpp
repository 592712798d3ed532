// The receiving side against a transfer server that lies: where a file
// resumes, what happens to a user's own file, which sizes are believed, when
// a download counts as complete, and which names a file may take. The transfer server is the
// service double playing from a script; the file bytes come from nginx.
#include "transfer_Fixture.h"

#include "ChildProcess.h"
#include "NginxServer.h"
#include "ScriptedFileServer.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FolderListing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace TransferTest;
using ::testing::IsEmpty;
using Velkaro::DownloadTask;
using Velkaro::TransferTask;

namespace fs = std::filesystem;

namespace {

Json::Value fileEntry(const std::string& name, const Json::Value& size, std::uint64_t sent,
                      const std::string& url, int time = 0)
{
    Json::Value file(Json::objectValue);
    file["name"] = name;
    file["size"] = size;
    file["time"] = time;
    file["sent"] = Json::UInt64(sent);
    file["url"] = url;
    return file;
}

Json::Value scripted(const char* state, const Json::Value& files, bool parallel)
{
    Json::Value body(Json::objectValue);
    body["state"] = state;
    body["parallel_transfer"] = parallel;
    body["file"] = files;
    Json::Value answer(Json::objectValue);
    answer["body"] = body;
    return answer;
}

// Every regular file below root that is not a temporary file.
std::map<std::string, std::string> finalFiles(const std::string& root)
{
    auto files = treeContents(root);
    for (auto it = files.begin(); it != files.end();) {
        if (fs::path(it->first).extension() == ".parcelora")
            it = files.erase(it);
        else
            ++it;
    }
    return files;
}

// Holds the process, while it lives, to the address space it has plus
// headroom, as a small machine would: what tries to hold more than that at
// once fails.
class AddressSpaceBound
{
public:
    explicit AddressSpaceBound(std::uint64_t headroom)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        std::uint64_t kib = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0)
                kib = std::stoull(line.substr(7));
        }
        m_set = kib > 0 && ::getrlimit(RLIMIT_AS, &m_before) == 0;
        struct rlimit bound = m_before;
        bound.rlim_cur = std::min<rlim_t>(m_before.rlim_max, kib * 1024 + headroom);
        m_set = m_set && ::setrlimit(RLIMIT_AS, &bound) == 0;
        EXPECT_TRUE(m_set) << "the address space cannot be bounded here";
    }
    ~AddressSpaceBound()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_before);
    }
    AddressSpaceBound(const AddressSpaceBound&) = delete;
    AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

private:
    struct rlimit m_before = {};
    bool m_set = false;
};

class TransferReceiveTest : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        www = ParceloraTest::TestEnvironment::makeTempDir("www");
        nginx = std::make_unique<ParceloraTest::NginxServer>(www);
    }
    void TearDown() override
    {
        nginx.reset();
        TransferFixture::TearDown();
    }

    // Plays a transfer server for key: the key search names it, and its
    // exchanges are answered "query" with files, then "transfer" with
    // transferFiles, then "complete" with completeFiles (or transferFiles)
    // from then on.
    void playServer(const std::string& key, const Json::Value& files,
                    const Json::Value& transferFiles, bool parallel,
                    const Json::Value& completeFiles = Json::Value())
    {
        Json::Value search(Json::objectValue);
        search["key"] = key;
        search["server"] = service->baseUrl() + "/liar" + key + "/";
        search["mode"] = "direct";
        Json::Value searchAnswers(Json::arrayValue);
        Json::Value searchAnswer(Json::objectValue);
        searchAnswer["body"] = search;
        searchAnswers.append(searchAnswer);
        service->script("/api/v1/key/search/" + key, searchAnswers);

        Json::Value exchanges(Json::arrayValue);
        exchanges.append(scripted("query", files, parallel));
        exchanges.append(scripted("transfer", transferFiles, parallel));
        exchanges.append(
            scripted("complete", completeFiles.isNull() ? transferFiles : completeFiles, parallel));
        service->script("/liar" + key + "/recv", exchanges, "POST", true);
    }

    int receive(const std::string& key, const std::string& inbox, std::vector<int>* codes = nullptr)
    {
        auto receiver = makeReceiver(Velkaro::fromUtf8(key), inbox);
        TaskProbe probe(*receiver);
        probe.start();
        const int finished = probe.finish();
        if (codes)
            *codes = probe.codes();
        return finished;
    }

    std::string www;
    std::unique_ptr<ParceloraTest::NginxServer> nginx;
};

} // namespace

TEST_F(TransferReceiveTest, AFileResumesFromWhatTheReceiverReallyHolds)
{
    const std::uint64_t size = 300 * 1024 + 11;
    const std::string content = patternBytes(size, 21);
    const struct
    {
        const char* name;
        // What the temporary file holds before the download.
        std::string held;
        // What the transfer server says the receiver holds.
        std::uint64_t sent;
        // Where the download has to start.
        std::uint64_t start;
    } cases[] = {
        {"nothing held, the server claims half", "", size / 2, 0},
        {"nothing held, the server claims all", "", size, 0},
        {"a quarter held, the server claims half", content.substr(0, size / 4), size / 2, size / 4},
        {"more than the file held, the server claims a third",
         content.substr(0, size / 3) + std::string(size - size / 3 + 100, '#'), size / 3, size / 3},
    };
    int round = 0;
    for (const auto& c : cases) {
        for (const bool parallel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (parallel ? ", parallel" : ", single"));
            const std::string name = "c" + std::to_string(++round) + ".bin";
            ParceloraTest::writeFile(www + "/" + name, content);
            const std::string inbox = work + "/inbox" + std::to_string(round);
            const std::string key = std::to_string(500000 + round);
            if (!c.held.empty()) {
                // Left by an earlier download of this very file.
                const std::string temp = inbox + "/" + name + ".parcelora";
                makeFile(temp, c.held);
                ASSERT_TRUE(noteTemporary(stateDir, key, inbox, name + ".parcelora", size, 0));
            }

            Json::Value files(Json::arrayValue);
            files.append(fileEntry(name, Json::UInt64(size), c.sent, nginx->url("/" + name)));
            playServer(key, files, files, parallel);

            EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
            EXPECT_TRUE(ParceloraTest::readFile(inbox + "/" + name) == content);
            EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
            // Only what was missing was asked for.
            EXPECT_TRUE(
                nginx->waitForLog("\"GET /" + name + " HTTP/1.1\" " +
                                  (c.start == 0 ? "200 " + std::to_string(size)
                                                : "206 " + std::to_string(size - c.start))));
        }
    }
}

// A record that a crash or a fault left damaged costs at most its own
// resume: a note that never landed (a run of zero bytes where it was to go)
// costs only that note, and a record that is no record (also one far larger
// than any a receive writes) is not gone on from, whoever it belongs to, and
// never holds up a receive, also where memory is short.
TEST_F(TransferReceiveTest, ADamagedRecordCostsAtMostItsOwnResume)
{
    const std::uint64_t size = 200 * 1024 + 7;
    // A record of key's receive into folder that notes nothing.
    const auto empty = [](const std::string& key, const std::string& folder) {
        const auto text = [](const std::string& value) {
            return std::to_string(value.size()) + " " + value + "\n";
        };
        return "parcelora-partial 2\n" + text(key) + text(folder);
    };
    // A placed file's note whose second length goes back to the start of
    // the note ("-21" lands on the newline before it).
    const auto looping = [&](const std::string& key, const std::string& folder) {
        return empty(key, folder) + "p 1 0 0 0 0\n1 s\n-21 x\n";
    };
    const auto recordPath = [this](const std::string& key, const std::string& folder) {
        return stateDir + "/partial/" +
               Velkaro::md5Hex(key + '\n' + fs::canonical(folder).string());
    };
    // A record as large as a fault may leave one, more than the receive may
    // hold: a hole (a sparse file) after its start, which reads as zeros.
    constexpr std::uint64_t Huge = 3ull << 30;
    constexpr std::uint64_t Headroom = 2ull << 30;
    const struct
    {
        const char* name;
        // Whether the files' first quarters are held and noted.
        bool held;
        // Damages the records, given the key's record (when held) and the
        // inbox; returns a record that must be gone afterwards.
        std::function<std::string(const std::string& record, const std::string& inbox,
                                  const std::string& key)>
            damage;
    } rows[] = {
        {"a note that never landed between two notes", true,
         [](const std::string& record, const std::string&, const std::string&) {
             std::string text = ParceloraTest::readFile(record);
             const std::size_t second = text.find("\nt ", text.find("\nt ") + 1);
             text.insert(second + 1, std::string(48, '\0'));
             ParceloraTest::writeFile(record, text);
             return std::string();
         }},
        {"a negative length in the key's own record", false,
         [&](const std::string&, const std::string& inbox, const std::string& key) {
             fs::create_directories(stateDir + "/partial");
             ParceloraTest::writeFile(recordPath(key, inbox),
                                      looping(key, fs::canonical(inbox).string()));
             return recordPath(key, inbox);
         }},
        {"a negative length in another key's record", true,
         [&](const std::string&, const std::string& inbox, const std::string&) {
             const std::string other = stateDir + "/partial/other";
             ParceloraTest::writeFile(other, looping("123456", fs::canonical(inbox).string()));
             return other;
         }},
        {"a record too large to be one, the key's own", false,
         [&](const std::string&, const std::string& inbox, const std::string& key) {
             fs::create_directories(stateDir + "/partial");
             ParceloraTest::writeFile(recordPath(key, inbox),
                                      empty(key, fs::canonical(inbox).string()));
             fs::resize_file(recordPath(key, inbox), Huge);
             return recordPath(key, inbox);
         }},
        {"a record too large to be one, another key's", true,
         [&](const std::string&, const std::string& inbox, const std::string&) {
             const std::string other = stateDir + "/partial/large";
             ParceloraTest::writeFile(other, empty("123456", fs::canonical(inbox).string()));
             fs::resize_file(other, Huge);
             return other;
         }},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        const std::string inbox = work + "/damaged" + std::to_string(round);
        fs::create_directories(inbox);
        const std::string key = std::to_string(560000 + round);
        Json::Value files(Json::arrayValue);
        std::vector<NotedTemporary> noted;
        std::map<std::string, std::string> expected;
        for (const char* leaf : {"a", "b"}) {
            const std::string name = leaf + std::to_string(round) + ".bin";
            expected[name] = patternBytes(size, static_cast<unsigned>(round * 2 + leaf[0]));
            ParceloraTest::writeFile(www + "/" + name, expected[name]);
            files.append(fileEntry(name, Json::UInt64(size), size / 2, nginx->url("/" + name)));
            if (row.held) {
                makeFile(inbox + "/" + name + ".parcelora", expected[name].substr(0, size / 4));
                noted.push_back({name + ".parcelora", size, 0});
            }
        }
        const std::string record = row.held ? noteTemporaries(stateDir, key, inbox, noted) : "";
        ASSERT_EQ(record.empty(), !row.held);
        const std::string gone = row.damage(record, inbox, key);
        playServer(key, files, files, false);

        {
            const AddressSpaceBound bound(Headroom);
            EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
        }
        const auto found = treeContents(inbox);
        EXPECT_TRUE(found == expected) << "the folder holds:\n" << describe(found);
        for (const auto& [name, bytes] : expected) {
            // Held bytes the record still vouches for are not fetched again.
            EXPECT_TRUE(nginx->waitForLog("\"GET /" + name + " HTTP/1.1\" " +
                                          (row.held ? "206 " + std::to_string(size - size / 4)
                                                    : "200 " + std::to_string(size))));
        }
        if (!gone.empty()) {
            EXPECT_FALSE(fs::exists(gone));
        }
    }
}

TEST_F(TransferReceiveTest, AServerThatCallsAnIncompleteFileCompleteIsNotBelieved)
{
    // The file's bytes end early; the server still calls the transfer
    // complete, with the file reported whole.
    ParceloraTest::writeFile(www + "/short.bin", "only part");
    Json::Value files(Json::arrayValue);
    files.append(fileEntry("short.bin", 1000, 0, nginx->url("/short.bin")));
    Json::Value whole(Json::arrayValue);
    whole.append(fileEntry("short.bin", 1000, 1000, nginx->url("/short.bin")));
    playServer("510001", files, files, false, whole);

    std::vector<int> codes;
    EXPECT_EQ(receive("510001", work + "/inbox", &codes), TransferTask::FINISHED_ERROR);
    EXPECT_THAT(codes, ::testing::Contains(TransferTask::ERROR_FILE_WRONG_PROTOCOL));
    EXPECT_THAT(finalFiles(work + "/inbox"), IsEmpty());
}

TEST_F(TransferReceiveTest, AFileOfferedWithOtherFactsInALaterRoundIsNotTheFileAnnouncedUnlessWhole)
{
    constexpr int SenderTime = 1500000000;
    const struct
    {
        const char* name;
        // What the source holds, and its size as the first rounds announce
        // it; the next round offers the same name with the source's size
        // and another time, holding sent bytes of it.
        std::string source;
        std::uint64_t announcedSize;
        std::uint64_t sent;
        int finished;
        TransferTask::FileState::Failure failure;
        std::map<std::string, std::string> inbox;
    } cases[] = {
        // The first round breaks off after the 9 bytes the source holds, as
        // a sender whose source shrank would show it.
        {"shrunk.bin",
         "only part",
         1000,
         0,
         TransferTask::FINISHED_ERROR,
         TransferTask::FileState::Failure::Changed,
         {}},
        // Delivered whole in the first round, and touched at the sender's
        // since: it stays delivered as it was.
        {"touched.bin",
         "delivered whole",
         15,
         15,
         TransferTask::FINISHED_SUCCESS,
         TransferTask::FileState::Failure::None,
         {{"touched.bin", "delivered whole"}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::to_string(510002 + round++);
        const std::string inbox = work + "/inbox-" + c.name;
        ParceloraTest::writeFile(www + "/" + c.name, c.source);
        const std::string url = nginx->url(std::string("/") + c.name);
        const std::uint64_t size = c.source.size();
        Json::Value announced(Json::arrayValue);
        announced.append(fileEntry(c.name, Json::UInt64(c.announcedSize), 0, url, SenderTime));
        Json::Value later(Json::arrayValue);
        later.append(fileEntry(c.name, Json::UInt64(size), c.sent, url, SenderTime + 100));
        Json::Value whole(Json::arrayValue);
        whole.append(fileEntry(c.name, Json::UInt64(size), size, url, SenderTime + 100));
        playServer(key, announced, announced, false, whole);
        // A round more than playServer plays, with the later facts.
        Json::Value exchanges(Json::arrayValue);
        exchanges.append(scripted("query", announced, false));
        exchanges.append(scripted("transfer", announced, false));
        exchanges.append(scripted("transfer", later, false));
        exchanges.append(scripted("complete", whole, false));
        service->script("/liar" + key + "/recv", exchanges, "POST", true);

        auto receiver = makeReceiver(Velkaro::fromUtf8(key), inbox);
        TaskProbe probe(*receiver);
        probe.start();
        EXPECT_EQ(probe.finish(), c.finished) << ::testing::PrintToString(probe.codes());
        EXPECT_EQ(probe.posted(TransferTask::TRANSFERRING_END_FILE), !c.inbox.empty());
        EXPECT_EQ(finalFiles(inbox), c.inbox);
        // The file is named as what it is, and keeps the facts it was
        // announced with.
        const auto files = boost::any_cast<std::vector<TransferTask::FileState*>>(
            receiver->getValue(TransferTask::VALUE_FILE_STATES));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0]->failure.load(), c.failure);
        EXPECT_EQ(files[0]->size, c.announcedSize);
        EXPECT_EQ(files[0]->time, SenderTime);
    }
}

TEST_F(TransferReceiveTest, AUsersFileIsNeverWrittenInPlaceOnTheServersWord)
{
    const std::string mine = "SAME BYTES";
    ParceloraTest::writeFile(www + "/new.bin", "same bytes");
    // Declared with the same size, but the bytes end early.
    ParceloraTest::writeFile(www + "/broken.bin", "abcdef");
    const struct
    {
        const char* name;
        bool renameOnConflict;
        std::uint64_t sent;
        const char* source;
        int finished;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"numbered, the server accepts nothing",
         true,
         0,
         "/new.bin",
         TransferTask::FINISHED_SUCCESS,
         {{"report.pdf", mine}, {"report(1).pdf", "same bytes"}}},
        {"numbered, the server accepts a part",
         true,
         4,
         "/new.bin",
         TransferTask::FINISHED_SUCCESS,
         {{"report.pdf", mine}, {"report(1).pdf", "same bytes"}}},
        {"overwritten, the download breaks off",
         false,
         0,
         "/broken.bin",
         TransferTask::FINISHED_ERROR,
         {{"report.pdf", mine}}},
        {"overwritten, the download completes",
         false,
         4,
         "/new.bin",
         TransferTask::FINISHED_SUCCESS,
         {{"report.pdf", "same bytes"}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string inbox = work + "/inbox" + std::to_string(++round);
        // With the sender's size and time: it is taken as received until
        // the server says otherwise.
        constexpr int SenderTime = 1500000000;
        makeFile(inbox + "/report.pdf", mine, SenderTime);
        receiveOption->rename = c.renameOnConflict;

        Json::Value files(Json::arrayValue);
        files.append(fileEntry("report.pdf", 10, c.sent, nginx->url(c.source), SenderTime));
        const std::string key = std::to_string(520000 + round);
        playServer(key, files, files, false);

        EXPECT_EQ(receive(key, inbox), c.finished);
        EXPECT_EQ(finalFiles(inbox), c.tree);
    }
}

TEST_F(TransferReceiveTest, ASizeThatIsNoWholeNumberFailsTheTaskAndCreatesNothing)
{
    ParceloraTest::writeFile(www + "/a.bin", "aaaa");
    const struct
    {
        const char* name;
        Json::Value size;
    } cases[] = {
        {"negative", Json::Value(-4)},
        {"text", Json::Value("4")},
        {"fraction", Json::Value(3.5)},
        {"too large", Json::Value(Json::UInt64(18446744073709551615ull))},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string inbox = work + "/inbox" + std::to_string(++round);
        Json::Value files(Json::arrayValue);
        files.append(fileEntry("good.bin", 4, 0, nginx->url("/a.bin")));
        files.append(fileEntry("bad.bin", c.size, 0, nginx->url("/a.bin")));
        const std::string key = std::to_string(530000 + round);
        playServer(key, files, files, true);

        std::vector<int> codes;
        EXPECT_EQ(receive(key, inbox, &codes), TransferTask::FINISHED_ERROR);
        EXPECT_THAT(codes, ::testing::Contains(TransferTask::ERROR_FILE_WRONG_PROTOCOL));
        EXPECT_THAT(treeEntries(inbox), IsEmpty());
    }
}

// The folder takes no new name once the file's bytes are in: the whole
// temporary file stays, the exchange reports it whole, the next round moves
// it into place without fetching a byte again, and only then is the file
// done. The driver, whose folder stays so, says why it failed and never
// calls the file done.
TEST_F(TransferReceiveTest, AWholeFileThatCannotBeMovedIsPlacedLaterNotFetchedAgain)
{
    if (!immutableFlagWorks(work))
        GTEST_SKIP() << "the file system keeps no immutable flag";
    const std::uint64_t size = 3 * 1024 * 1024;
    const std::string content = patternBytes(size, 41);
    const std::uint64_t early = 2 * 1024 * 1024;
    ParceloraTest::ScriptedFileServer peer;

    const struct
    {
        const char* what;
        bool driver;
    } cases[] = {{"the folder mended meanwhile", false}, {"the folder stays so (driver)", true}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string inbox = work + "/unwritable" + std::to_string(++round);
        const std::string temp = inbox + "/big.bin.parcelora";
        const MutableAtEnd mutableAtEnd(inbox);
        const std::string path = "/big" + std::to_string(round);
        // Most of the bytes, then, once some are in the file, the folder
        // takes no new name, and the rest follows.
        peer.serve(path, {{ParceloraTest::ScriptedFileServer::reply(200, content.substr(0, early),
                                                                    Json::Int64(size)),
                           {}},
                          {content.substr(early), [&] {
                               return waitForFileSize(temp, 1024 * 1024) &&
                                      setImmutable(inbox, true);
                           }}});

        const std::string key = std::to_string(540000 + round);
        Json::Value search(Json::objectValue);
        search["body"]["key"] = key;
        search["body"]["server"] = service->baseUrl() + "/liar" + key + "/";
        search["body"]["mode"] = "direct";
        Json::Value searches(Json::arrayValue);
        searches.append(search);
        service->script("/api/v1/key/search/" + key, searches);
        Json::Value files(Json::arrayValue);
        files.append(fileEntry("big.bin", Json::UInt64(size), 0, peer.url(path)));
        Json::Value whole(Json::arrayValue);
        whole.append(fileEntry("big.bin", Json::UInt64(size), size, peer.url(path)));
        Json::Value exchanges(Json::arrayValue);
        exchanges.append(scripted("query", files, false));
        exchanges.append(scripted("transfer", files, false));
        Json::Value held = scripted("transfer", whole, false);
        held["hold"] = !c.driver;
        exchanges.append(held);
        exchanges.append(scripted(c.driver ? "transfer" : "complete", whole, false));
        const std::string exchangePath = "/liar" + key + "/recv";
        service->script(exchangePath, exchanges, "POST", true);

        if (c.driver) {
            const auto result = ParceloraTest::ChildProcess::run(
                driverProgram(),
                driverArgs(service->apiUrl(), work + "/driver", {"receive", key, "--dir", inbox}),
                {{"PARCELORA_TIME_DIVISOR", "10"},
                 {"PARCELORA_HTTP_PORTS",
                  std::to_string(ParceloraTest::TestEnvironment::freeLoopbackPort())}});
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_THAT(result.err, ::testing::HasSubstr(
                                        "failed: big.bin: cannot be moved into place: operation "
                                        "not permitted"));
            EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("big.bin: done")));
            EXPECT_THAT(result.out, ::testing::Not(::testing::HasSubstr("received")));
            // The whole file waits in its temporary file.
            EXPECT_TRUE(ParceloraTest::readFile(temp) == content);
        } else {
            auto receiver = makeReceiver(Velkaro::fromUtf8(key), inbox);
            TaskProbe probe(*receiver);
            probe.start();
            ASSERT_TRUE(probe.waitFor(TransferTask::TRANSFERRING_PAUSE));
            // The round ended with the bytes whole; the folder is mended
            // before the answer to its exchange comes.
            ASSERT_TRUE(service->waitForRequests(exchangePath, 3));
            ASSERT_TRUE(setImmutable(inbox, false));
            EXPECT_EQ(service->releaseHeld(exchangePath, 1), 1);
            ASSERT_EQ(probe.finish(), TransferTask::FINISHED_SUCCESS);
            EXPECT_TRUE(ParceloraTest::readFile(inbox + "/big.bin") == content);
            EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
            const std::vector<int> codes = probe.codes();
            const auto pause =
                std::find(codes.begin(), codes.end(), TransferTask::TRANSFERRING_PAUSE);
            const auto end =
                std::find(codes.begin(), codes.end(), TransferTask::TRANSFERRING_END_FILE);
            EXPECT_TRUE(pause < end && end != codes.end());
            EXPECT_THAT(codes,
                        ::testing::Not(::testing::Contains(TransferTask::TRANSFERRING_RESUME)));
            // What the exchange after the first round reported: the whole
            // temporary file.
            const Json::Value reported = service->requests(exchangePath)[2];
            Json::Value body;
            ASSERT_TRUE(Velkaro::jsonParse(reported["body"].asString(), body));
            EXPECT_EQ(body["file"][0]["size"].asUInt64(), size) << reported["body"];
        }
        // Its bytes were fetched once.
        EXPECT_EQ(peer.requests(path).size(), 1u);
    }
}

TEST(FolderListingTest, AnswersFromOneListingAndItsOwnRenames)
{
    const std::string dir = ParceloraTest::TestEnvironment::makeTempDir("listing");
    makeFile(dir + "/a.txt", "a");
    fs::create_directories(dir + "/sub");
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    Velkaro::FolderListing listing;
    EXPECT_TRUE(listing.exists(dir + "/a.txt"));
    EXPECT_TRUE(listing.exists(dir + "/sub"));
    EXPECT_TRUE(listing.exists(dir + "/dangling"));
    EXPECT_FALSE(listing.exists(dir + "/b.txt"));
    EXPECT_FALSE(listing.exists(dir + "/missing/x.txt"));
    EXPECT_FALSE(listing.exists(dir + "/a.txt/x"));
    // A file made behind its back is not seen; its own renames are.
    makeFile(dir + "/later.txt", "l");
    EXPECT_FALSE(listing.exists(dir + "/later.txt"));
    listing.renamed(dir + "/a.txt", dir + "/a.txt.parcelora");
    EXPECT_FALSE(listing.exists(dir + "/a.txt"));
    EXPECT_TRUE(listing.exists(dir + "/a.txt.parcelora"));
}

TEST_F(TransferReceiveTest, NamesStayBeneathTheFolderAndNothingOfAnotherIsTouched)
{
    constexpr int SenderTime = 1500000000;
    struct File
    {
        std::string name;
        std::string bytes;
        int time;
        // The size the server names (the bytes' own when 0): more than the
        // bytes makes a download that breaks off.
        std::uint64_t size = 0;
        // The server takes what the receiver holds as the whole file.
        bool accepted = false;
    };
    struct Row
    {
        const char* name;
        std::vector<File> files;
        // Leaves the folder as the row needs it, before the receive.
        std::function<void(const std::string& inbox, const std::string& key)> prepare;
        int finished;
        // A code the receive must post (0: none looked for).
        int code;
        std::function<std::map<std::string, std::string>(const std::string& inbox)> tree;
        // The list of the "transfer" answer in another order.
        bool reordered = false;
    };
    const std::string userText = "user's text!";
    const std::string whole = patternBytes(5000, 31);
    int round = 0;
    int served = 0;
    // Plays the server for key with the files, the bytes on nginx.
    const auto play = [&](const std::string& key, const std::vector<File>& files, bool reordered,
                          bool holdTransfer = false) {
        Json::Value query(Json::arrayValue);
        Json::Value transfer(Json::arrayValue);
        Json::Value complete(Json::arrayValue);
        for (const File& file : files) {
            const std::string path = "/served" + std::to_string(++served);
            ParceloraTest::writeFile(www + path, file.bytes);
            const std::uint64_t size = file.size ? file.size : file.bytes.size();
            query.append(fileEntry(file.name, Json::UInt64(size), 0, "", file.time));
            transfer.append(fileEntry(file.name, Json::UInt64(size), file.accepted ? size : 0,
                                      nginx->url(path), file.time));
            complete.append(
                fileEntry(file.name, Json::UInt64(size), size, nginx->url(path), file.time));
        }
        if (reordered)
            std::swap(transfer[0], transfer[1]);
        Json::Value search(Json::objectValue);
        search["key"] = key;
        search["server"] = service->baseUrl() + "/liar" + key + "/";
        search["mode"] = "direct";
        Json::Value searchAnswer(Json::objectValue);
        searchAnswer["body"] = search;
        Json::Value searchAnswers(Json::arrayValue);
        searchAnswers.append(searchAnswer);
        service->script("/api/v1/key/search/" + key, searchAnswers, "", true);
        Json::Value exchanges(Json::arrayValue);
        exchanges.append(scripted("query", query, false));
        exchanges.append(scripted("transfer", transfer, false));
        exchanges[1]["hold"] = holdTransfer;
        exchanges.append(scripted("complete", complete, false));
        service->script("/liar" + key + "/recv", exchanges, "POST", true);
    };
    const auto untouched = [](const std::map<std::string, std::string>& tree) {
        return [tree](const std::string&) { return tree; };
    };
    std::map<std::string, std::string> numbered;
    for (int n = 1; n <= 98; ++n)
        numbered["report(" + std::to_string(n) + ").pdf"] = "theirs";
    numbered["report.pdf"] = "theirs";
    numbered["report(99).pdf.parcelora"] = "another download's bytes";

    const Row rows[] = {
        {"a name through a link in the folder",
         {{"lnk/evil.txt", "evil", SenderTime}},
         [&](const std::string& inbox, const std::string&) {
             fs::create_directories(inbox);
             fs::create_directories(work + "/outside");
             fs::create_symlink(work + "/outside", inbox + "/lnk");
         },
         TransferTask::FINISHED_SUCCESS,
         0,
         [&](const std::string&) {
             EXPECT_TRUE(fs::is_empty(work + "/outside"));
             return std::map<std::string, std::string>{{"lnk(1)/evil.txt", "evil"}};
         }},
        {"a file and a folder of one name, the file first",
         {{"d", "file", SenderTime}, {"d/x", "x", SenderTime}},
         nullptr,
         TransferTask::FINISHED_SUCCESS,
         0,
         untouched({{"d", "file"}, {"d(1)/x", "x"}})},
        {"a file and a folder of one name, the folder first",
         {{"d/x", "x", SenderTime}, {"d", "file", SenderTime}},
         nullptr,
         TransferTask::FINISHED_SUCCESS,
         0,
         untouched({{"d/x", "x"}, {"d(1)", "file"}})},
        {"the user's identical file, the receive cut off and received again",
         {{"big.bin", whole, SenderTime}, {"zdoc.txt", userText, SenderTime, 0, true}},
         [&](const std::string& inbox, const std::string& key) {
             makeFile(inbox + "/zdoc.txt", userText, SenderTime);
             // The first receive breaks off in the middle of big.bin.
             play(key,
                  {{"big.bin", whole.substr(0, 2000), SenderTime, whole.size()},
                   {"zdoc.txt", userText, SenderTime, 0, true}},
                  false, true);
             auto receiver = makeReceiver(Velkaro::fromUtf8(key), inbox);
             TaskProbe probe(*receiver);
             probe.start();
             // Held at its opening "transfer", the folder is what a kill
             // there would leave: the user's file under its own name.
             const std::string path = "/liar" + key + "/recv";
             EXPECT_TRUE(service->waitForRequests(path, 2));
             EXPECT_EQ(treeEntries(inbox), std::vector<std::string>{"zdoc.txt"});
             EXPECT_EQ(service->releaseHeld(path, 1), 1);
             EXPECT_EQ(probe.finish(), TransferTask::FINISHED_ERROR);
             EXPECT_EQ(ParceloraTest::readFile(inbox + "/zdoc.txt"), userText);
         },
         TransferTask::FINISHED_SUCCESS,
         0,
         untouched({{"big.bin", whole}, {"zdoc.txt", userText}})},
        {"a time-0 file of the same size",
         {{"doc.txt", "world", 0}},
         [&](const std::string& inbox, const std::string&) {
             makeFile(inbox + "/doc.txt", "hello");
             const struct timespec zero[2] = {{0, 0}, {0, 0}};
             ::utimensat(AT_FDCWD, (inbox + "/doc.txt").c_str(), zero, 0);
         },
         TransferTask::FINISHED_SUCCESS,
         0,
         untouched({{"doc.txt", "hello"}, {"doc(1).txt", "world"}})},
        {"every numbered name taken",
         {{"report.pdf", "mine", SenderTime}},
         [&](const std::string& inbox, const std::string&) {
             for (const auto& [name, bytes] : numbered)
                 makeFile(inbox + "/" + name, bytes);
         },
         TransferTask::FINISHED_ERROR,
         DownloadTask::ERROR_FILE_NO_FREE_NAME,
         untouched(numbered)},
        {"a name changed at a position between rounds",
         {{"a.txt", "aaaa", SenderTime}, {"b.txt", "bbbb", SenderTime}},
         nullptr,
         TransferTask::FINISHED_ERROR,
         TransferTask::ERROR_FILE_WRONG_PROTOCOL,
         untouched({}),
         true},
        // Last: it leaves the data folder unusable.
        {"a data folder where no note can be written",
         {{"big.bin", whole.substr(0, 2000), SenderTime, whole.size()}},
         [&](const std::string&, const std::string&) {
             fs::remove_all(stateDir + "/partial");
             makeFile(stateDir + "/partial", "not a folder");
         },
         TransferTask::FINISHED_ERROR,
         DownloadTask::PREPARING_NO_RESUME,
         untouched({})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string inbox = work + "/names" + std::to_string(++round);
        const std::string key = std::to_string(540000 + round);
        if (row.prepare)
            row.prepare(inbox, key);
        play(key, row.files, row.reordered);
        std::vector<int> codes;
        EXPECT_EQ(receive(key, inbox, &codes), row.finished) << ::testing::PrintToString(codes);
        if (row.code != 0) {
            EXPECT_THAT(codes, ::testing::Contains(row.code));
        }
        const auto tree = treeContents(inbox);
        const auto expected = row.tree(inbox);
        EXPECT_TRUE(tree == expected) << "found:\n"
                                      << describe(tree) << "expected:\n"
                                      << describe(expected);
    }
}

// Only the files a receive made are written, cut back, moved or removed,
// whatever else comes to stand at their names or in their folders meanwhile,
// and what it cannot keep for later it says, in the driver too.
TEST_F(TransferReceiveTest, AReceiveTouchesOnlyTheFilesItMade)
{
    const std::uint64_t size = 3 * 1024 * 1024;
    const std::string content = patternBytes(size, 51);
    const std::string theirs = patternBytes(5000, 52);
    const std::string outside = work + "/outside";
    ParceloraTest::ScriptedFileServer peer;
    struct Row
    {
        const char* name;
        // The file as listed.
        std::string listed;
        std::uint64_t size;
        // The peer's answer to every request for the file.
        std::function<ParceloraTest::ScriptedFileServer::Answer(const std::string& inbox)> answer;
        // Run in the driver program, with a data folder too full for notes.
        bool driver;
        // What lies outside the download folder afterwards.
        std::map<std::string, std::string> outside;
        // What the driver must say.
        std::string said;
    };
    // Once, when the peer answers: what another receive or someone who may
    // write into the folder does meanwhile.
    const auto once = [](std::function<void()> act) {
        auto done = std::make_shared<bool>(false);
        return [act, done] {
            if (!*done)
                act();
            *done = true;
            return true;
        };
    };
    const std::string refused = ParceloraTest::ScriptedFileServer::reply(
        206, theirs, -1, "Content-Range: bytes 0-4999/5000\r\n");
    const Row rows[] = {
        {"a refused answer while another receive's temporary file stands at the name",
         "same.bin",
         theirs.size(),
         [&](const std::string& inbox) {
             return ParceloraTest::ScriptedFileServer::Answer{
                 {refused,
                  once([inbox, &theirs] { makeFile(inbox + "/same.bin.parcelora", theirs); })}};
         },
         false,
         {{"kept.bin", "not the receive's"}},
         {}},
        {"a refused answer while a link stands at the temporary name",
         "same.bin",
         theirs.size(),
         [&](const std::string& inbox) {
             return ParceloraTest::ScriptedFileServer::Answer{
                 {refused, once([inbox, outside] {
                      fs::create_symlink(outside + "/kept.bin", inbox + "/same.bin.parcelora");
                  })}};
         },
         false,
         {{"kept.bin", "not the receive's"}},
         {}},
        {"a folder swapped for a link while the file arrives",
         "pkg/f0.bin",
         size,
         [&](const std::string& inbox) {
             return ParceloraTest::ScriptedFileServer::Answer{
                 {ParceloraTest::ScriptedFileServer::reply(200, content.substr(0, size / 2),
                                                           Json::Int64(size)),
                  {}},
                 {content.substr(size / 2), once([inbox, outside, size] {
                      EXPECT_TRUE(waitForFileSize(inbox + "/pkg/f0.bin.parcelora", 1));
                      fs::rename(inbox + "/pkg", inbox + "/pkg.moved");
                      makeFile(outside + "/f0.bin.parcelora", std::string(size, 'o'));
                      fs::create_symlink(outside, inbox + "/pkg");
                  })}};
         },
         false,
         {{"kept.bin", "not the receive's"}, {"f0.bin.parcelora", std::string(size, 'o')}},
         {}},
        {"a data folder too full for the notes",
         "big.bin",
         size,
         [&](const std::string&) {
             return ParceloraTest::ScriptedFileServer::Answer{
                 {ParceloraTest::ScriptedFileServer::reply(200, content.substr(0, size / 2),
                                                           Json::Int64(size)),
                  {}}};
         },
         true,
         {{"kept.bin", "not the receive's"}},
         "a file cut off in this receive will start over next time: the notes on unfinished "
         "files cannot be written in "},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string inbox = work + "/made" + std::to_string(++round);
        fs::create_directories(inbox);
        fs::remove_all(outside);
        makeFile(outside + "/kept.bin", "not the receive's");
        const std::string path = "/made" + std::to_string(round);
        peer.serve(path, row.answer(inbox));
        Json::Value files(Json::arrayValue);
        files.append(fileEntry(row.listed, Json::UInt64(row.size), 0, peer.url(path)));
        const std::string key = std::to_string(550000 + round);
        playServer(key, files, files, false);

        if (row.driver) {
            // The notes go below the data folder, on a file system with no
            // room left, of a mount of the driver's own.
            const std::string data = work + "/driver" + std::to_string(round);
            fs::create_directories(data + "/partial");
            const std::string fill =
                "mount -t tmpfs -o size=64k parcelora \"$1\" || exit 99; mkdir \"$1/full\"; "
                "head -c 1048576 /dev/zero >\"$1/full/zeros\" 2>/dev/null; shift; exec \"$@\"";
            std::vector<std::string> args = {"--mount",         "sh",           "-c", fill, "sh",
                                             data + "/partial", driverProgram()};
            for (const std::string& arg :
                 driverArgs(service->apiUrl(), data, {"receive", key, "--dir", inbox}))
                args.push_back(arg);
            const auto result = ParceloraTest::ChildProcess::run(
                "unshare", args,
                {{"PARCELORA_TIME_DIVISOR", "10"},
                 {"PARCELORA_HTTP_PORTS",
                  std::to_string(ParceloraTest::TestEnvironment::freeLoopbackPort())}});
            if (result.exitCode == 99)
                GTEST_SKIP() << "no file system of its own can be mounted here: " << result.err;
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_THAT(result.err, ::testing::HasSubstr(row.said));
        } else {
            EXPECT_NE(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
        }
        const auto found = treeContents(outside);
        EXPECT_TRUE(found == row.outside) << "outside the folder:\n" << describe(found);
        if (!row.driver && row.listed == "same.bin") {
            // The other receive's file stays whole.
            std::error_code error;
            if (!fs::is_symlink(inbox + "/same.bin.parcelora", error)) {
                EXPECT_TRUE(ParceloraTest::readFile(inbox + "/same.bin.parcelora") == theirs);
            }
        }
    }
}
