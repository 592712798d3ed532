// The receiving side against a transfer server that lies: where a file
// resumes, what happens to a user's own file, which sizes are believed and
// when a download counts as complete. The transfer server is the service
// double playing from a script; the file bytes come from nginx.
#include "transfer_Fixture.h"

#include "NginxServer.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FolderListing.h"
#include "velkaro/transfer/TemporaryRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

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
                Velkaro::TemporaryRecords records;
                records.setFolder(Velkaro::fromUtf8(stateDir));
                ASSERT_TRUE(
                    records.write(Velkaro::fromUtf8(temp), {Velkaro::fromUtf8(key), size, 0}));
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
