// The driver's receive, run as a child process: a key that the service names
// a link-sharing key is downloaded from the partner's server instead; any
// other failure is not. Answers that are not the listed file are refused
// and never reported as received.
#include "linksharing_Fixture.h"

#include "ChildProcess.h"
#include "ScriptedFileServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace LinkSharingTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::ScriptedFileServer;
using ParceloraTest::TestEnvironment;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using TransferTest::patternBytes;
using TransferTest::temporaryFiles;
using TransferTest::treeContents;
using TransferTest::waitForFileSize;

namespace {

class LinkSharingDriverTest : public LinkSharingFixture
{
protected:
    std::vector<std::string> receiveArgs(const std::string& key,
                                         const std::string& data = "/driver") const
    {
        return {"--api-url", service->apiUrl(), "--data-dir", work + data,     "receive",
                key,         "--dir",           inbox,        "--partner-url", service->baseUrl()};
    }
    static ChildProcess::Env env()
    {
        return {{"PARCELORA_TIME_DIVISOR", "10"},
                {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
    }
    static std::string driver() { return TestEnvironment::binDir() + "/parcelora-cli"; }

    ChildProcess::Result receive(const std::string& key)
    {
        return ChildProcess::run(driver(), receiveArgs(key), env());
    }
    // A listing of the link that names one file, of size bytes at url.
    static Json::Value oneFileListing(const std::string& name, const std::string& url, int size)
    {
        Json::Value item(Json::objectValue);
        item["name"] = name;
        item["original"] = url;
        item["size"] = size;
        Json::Value listing(Json::objectValue);
        listing["body"]["contents"].append(item);
        return listing;
    }
    // Every listing of the link names one file, of size bytes at url.
    void listOneFile(const std::string& link, const std::string& name, const std::string& url,
                     int size)
    {
        Json::Value listings(Json::arrayValue);
        listings.append(oneFileListing(name, url, size));
        service->script("/download/" + link, listings, "", true);
    }
};

TEST_F(LinkSharingDriverTest, ReceiveFallsBackToTheLinkSharingDownload)
{
    const std::vector<SharedFile> files = {{"shared/a.bin", patternBytes(90000, 11)},
                                           {"b.txt", "second\n"}};
    const Json::Value link = makeLink(files, "CLILINK2");

    const ChildProcess::Result result = receive("clilink2");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_THAT(result.err, HasSubstr("the key is a share link"));
    // Not a failure: the download goes on from the partner's server.
    EXPECT_THAT(result.err, Not(HasSubstr("failed")));
    EXPECT_THAT(result.out, HasSubstr("received 2 files"));
    const std::map<std::string, std::string> arrived = {{"shared/a.bin", files[0].bytes},
                                                        {"b.txt", files[1].bytes}};
    EXPECT_EQ(treeContents(inbox), arrived);
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    // One search of the plain download, one of the link-sharing download.
    EXPECT_EQ(requests("/api/v1/key/search/clilink2").size(), 2u);
    ASSERT_EQ(requests("/register").size(), 1u);
    EXPECT_EQ(requests("/register")[0]["headers"]["authorization"], link["authz_key"]);
}

TEST_F(LinkSharingDriverTest, TwoLinksAtOnceWithOneFileNameKeepBothFiles)
{
    const std::string first = patternBytes(4 << 20, 21);
    const std::string second = patternBytes(4 << 20, 22);
    makeLink({{"same.bin", first}}, "SAMEONE2");
    makeLink({{"same.bin", second}}, "SAMETWO2");
    // Both listings wait until both downloads asked: both pick the file's
    // name before either writes.
    Json::Value held(Json::arrayValue);
    Json::Value step(Json::objectValue);
    step["hold"] = true;
    step["pass"] = true;
    held.append(step);
    for (const char* link : {"SAMEONE2", "SAMETWO2"})
        service->script(std::string("/download/") + link, held);

    ChildProcess one(driver(), receiveArgs("sameone2", "/driver1"), env());
    ChildProcess two(driver(), receiveArgs("sametwo2", "/driver2"), env());
    for (const char* link : {"SAMEONE2", "SAMETWO2"})
        ASSERT_TRUE(service->waitForRequests(std::string("/download/") + link, 1));
    for (const char* link : {"SAMEONE2", "SAMETWO2"})
        EXPECT_EQ(service->releaseHeld(std::string("/download/") + link), 1);
    for (ChildProcess* receiver : {&one, &two}) {
        EXPECT_EQ(receiver->waitForExit(), 0) << receiver->stderrText();
        EXPECT_THAT(receiver->stdoutText(), HasSubstr("received 1 file"));
    }

    const auto tree = treeContents(inbox);
    ASSERT_EQ(tree.size(), 2u);
    ASSERT_EQ(tree.count("same.bin") + tree.count("same(1).bin"), 2u);
    EXPECT_TRUE((tree.at("same.bin") == first && tree.at("same(1).bin") == second) ||
                (tree.at("same.bin") == second && tree.at("same(1).bin") == first));
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
}

TEST_F(LinkSharingDriverTest, OtherFailuresDoNotFallBack)
{
    const ChildProcess::Result result = receive("404404");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("failed: key 404404: there is no such key"));
    EXPECT_EQ(requests("/api/v1/key/search/404404").size(), 1u);
    EXPECT_EQ(requests("/register").size(), 0u);
}

// A share whose partner lies about its files: every answer that is not the
// listed file is refused, the round is tried again, and the run fails naming
// the file and why; files that came whole stay. So does a share that lists its
// files in another order in a later round, or a file whose name the folder
// cannot take. One row goes the key route, over the same transport.
TEST_F(LinkSharingDriverTest, AnswersThatAreNotTheListedFileAreRefused)
{
    ScriptedFileServer peer;
    const std::string thousand = patternBytes(1000, 31);
    // The same bytes, rotated: a part answer that claims the file's start.
    const std::string rotated = thousand.substr(400) + thousand.substr(0, 400);
    const std::string honest = patternBytes(500, 32);
    peer.serve("/thousand", {{ScriptedFileServer::reply(200, thousand), {}}});
    peer.serve("/honest", {{ScriptedFileServer::reply(200, honest), {}}});
    peer.serve(
        "/part",
        {{ScriptedFileServer::reply(206, rotated, -1, "Content-Range: bytes 0-999/1000\r\n"), {}}});
    // The listed 1000 bytes, then, once they are in the file, 600 more.
    const std::string heldTemp = inbox + "/more.bin.parcelora";
    peer.serve("/more", {{ScriptedFileServer::reply(200, thousand, 1600), {}},
                         {patternBytes(600, 33), [&] { return waitForFileSize(heldTemp, 1000); }}});
    // Half of a file, then the answer ends; and a whole one of the same size.
    const std::string million = patternBytes(1000000, 34);
    peer.serve("/half", {{ScriptedFileServer::reply(200, million.substr(0, 500000), 1000000), {}}});
    peer.serve("/million", {{ScriptedFileServer::reply(200, million), {}}});
    std::string deep;
    for (int i = 0; i < 2100; ++i)
        deep += "a/";

    const auto entry = [&](const std::string& name, const std::string& path,
                           const Json::Value& size) {
        Json::Value item(Json::objectValue);
        item["name"] = name;
        item["original"] = peer.url(path);
        if (!size.isNull())
            item["size"] = size;
        return item;
    };
    const auto listOf = [](std::initializer_list<Json::Value> items) {
        Json::Value list(Json::arrayValue);
        for (const Json::Value& item : items)
            list.append(item);
        return list;
    };
    const std::string refusedZero = "a.bin: the other side's answer was refused: it is not "
                                    "the file's 0 bytes";
    struct Case
    {
        std::string what;
        // The listing's "contents"; null for a row on the key route.
        Json::Value contents;
        // The files of a key-route transfer.
        Json::Value keyFiles;
        std::map<std::string, std::string> arrived;
        std::string words;
        // The listing's "contents" in the rounds after the first; null: the
        // same.
        Json::Value laterContents = Json::Value();
        // The listings the run asks for, where not those of a refused file.
        std::size_t listings = 0;
    };
    std::vector<Case> cases = {
        {"a missing size with bytes",
         listOf({entry("a.bin", "/thousand", Json::Value())}),
         Json::Value(),
         {},
         refusedZero},
        {"a size of 0 with bytes",
         listOf({entry("a.bin", "/thousand", 0)}),
         Json::Value(),
         {},
         refusedZero},
        {"a negative size",
         listOf({entry("a.bin", "/thousand", -5)}),
         Json::Value(),
         {},
         refusedZero},
        {"a size too large for any file",
         listOf({entry("a.bin", "/thousand", 1e30)}),
         Json::Value(),
         {},
         refusedZero},
        {"a size given as text",
         listOf({entry("a.bin", "/thousand", "1000")}),
         Json::Value(),
         {},
         refusedZero},
        {"a size smaller than the body",
         listOf({entry("a.bin", "/thousand", 600)}),
         Json::Value(),
         {},
         "a.bin: the other side's answer was refused: it is not the file's 600 bytes"},
        {"the listed bytes followed by more",
         listOf({entry("more.bin", "/more", 1000)}),
         Json::Value(),
         {},
         "more.bin: the other side's answer was refused: it is not the file's 1000 bytes"},
        {"a part answer to a plain request",
         listOf({entry("part.bin", "/part", 1000)}),
         Json::Value(),
         {},
         "part.bin: the other side's answer was refused: it is not the file's 1000 bytes"},
        {"contents that are text", Json::Value("a.bin"), Json::Value(), {}, "failed:"},
        {"contents that are an object",
         Json::Value(Json::objectValue),
         Json::Value(),
         {},
         "failed:"},
        {"an honest file beside a refused one",
         listOf({entry("good.bin", "/honest", 500), entry("a.bin", "/thousand", Json::Value())}),
         Json::Value(),
         {{"good.bin", honest}},
         refusedZero},
        {"files listed in another order after a round that broke off",
         listOf({entry("a.bin", "/half", 1000000), entry("b.bin", "/million", 1000000)}),
         Json::Value(),
         {{"b.bin", million}},
         "failed: a.bin: the other side sent something this program does not understand "
         "(stopped at 488.3 KB of 976.6 KB)",
         listOf({entry("b.bin", "/million", 1000000), entry("a.bin", "/half", 1000000)}),
         2},
        {"a name longer than the folder takes",
         listOf({entry(deep + "x.txt", "/honest", 500)}),
         Json::Value(),
         {},
         "x.txt: the name is too long for the folder: the file was not written",
         Json::Value(),
         1},
    };
    {
        Json::Value file(Json::objectValue);
        file["name"] = "part.bin";
        file["size"] = 1000;
        file["time"] = 0;
        file["sent"] = 0;
        file["url"] = peer.url("/part");
        cases.push_back({"the key route: a part answer to a plain request",
                         Json::Value(),
                         listOf({file}),
                         {},
                         "part.bin: the other side's answer was refused: it is not the file's "
                         "1000 bytes"});
    }

    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = "LIAR" + std::to_string(10 + ++round);
        std::filesystem::remove_all(inbox);
        if (c.keyFiles.isNull()) {
            makeLink({{"x.bin", "x"}}, key);
            Json::Value listing(Json::objectValue);
            listing["status"] = 200;
            listing["body"]["contents"] = c.contents;
            Json::Value listings = listOf({listing});
            if (!c.laterContents.isNull()) {
                listing["body"]["contents"] = c.laterContents;
                listings.append(listing);
            }
            service->script("/download/" + key, listings, "", true);
        } else {
            Json::Value search(Json::objectValue);
            search["body"]["key"] = key;
            search["body"]["server"] = service->baseUrl() + "/liar" + key + "/";
            search["body"]["mode"] = "direct";
            service->script("/api/v1/key/search/" + key, listOf({search}));
            Json::Value query(Json::objectValue);
            query["body"]["state"] = "query";
            query["body"]["file"] = c.keyFiles;
            Json::Value transfer = query;
            transfer["body"]["state"] = "transfer";
            // Every round is tried again, as a transfer server that lets the
            // receiver retry says.
            service->script("/liar" + key + "/recv", listOf({query, transfer}), "POST", true);
        }

        const ChildProcess::Result result = receive(key);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_THAT(result.out, Not(HasSubstr("received")));
        EXPECT_THAT(result.err, HasSubstr(c.words)) << result.err;
        // A temporary file of the key route stays to resume from; none of
        // it is kept from a refused answer.
        std::map<std::string, std::string> placed = treeContents(inbox);
        for (const std::string& temp : temporaryFiles(inbox)) {
            EXPECT_TRUE(c.contents.isNull());
            EXPECT_EQ(placed[temp], "");
            placed.erase(temp);
        }
        EXPECT_TRUE(placed == c.arrived) << result.err;
        // The first listing that is no list ends the run (after its second
        // attempt); a refused file is tried again in each of six rounds.
        if (!c.contents.isNull()) {
            const std::size_t refused = c.contents.isArray() ? 6u : 2u;
            EXPECT_EQ(requests("/download/" + key).size(), c.listings != 0 ? c.listings : refused);
        }
    }
}

// The link route fetches a file again from its first byte in every round,
// and says so, whatever an earlier round reached.
TEST_F(LinkSharingDriverTest, AFileFetchedAgainIsSaidToStartOver)
{
    const std::string bytes(1000, 'w');
    makeLink({{"x.bin", "x"}}, "AGAIN234");
    Json::Value cut(Json::objectValue);
    cut["raw_body"] = bytes.substr(0, 500);
    Json::Value whole(Json::objectValue);
    whole["raw_body"] = bytes;
    Json::Value answers(Json::arrayValue);
    answers.append(cut);
    answers.append(whole);
    service->script("/again.bin", answers);
    listOneFile("AGAIN234", "again.bin", service->baseUrl() + "/again.bin", 1000);

    const ChildProcess::Result result = receive("AGAIN234");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("again.bin: starting over from the first byte"));
    EXPECT_THAT(result.err, Not(HasSubstr("resuming")));
    EXPECT_TRUE(treeContents(inbox) == (std::map<std::string, std::string>{{"again.bin", bytes}}));
    EXPECT_FALSE(requests("/again.bin")[1]["headers"].isMember("range"));
}

// What a link download killed on the way left is its own: the next download
// of the link into the folder starts the file over at its name, and leaves
// nothing behind.
TEST_F(LinkSharingDriverTest, AKilledDownloadsLeftoverIsTakenOverByTheNext)
{
    const std::string bytes = patternBytes(2000, 41);
    makeLink({{"x.bin", "x"}}, "KILLED23");
    ScriptedFileServer peer;
    // Half the file, then the answer ends. A download gathers what arrives
    // into large blocks, so these bytes reach the file only when the try
    // ends: once the next round asks for the listing they are surely there,
    // and that listing waits until the driver is gone.
    peer.serve("/movie", {{ScriptedFileServer::reply(200, bytes.substr(0, 1000), 2000), {}}});
    const std::string url = peer.url("/movie");
    Json::Value held = oneFileListing("movie.bin", url, 2000);
    held["hold"] = true;
    Json::Value listings(Json::arrayValue);
    listings.append(oneFileListing("movie.bin", url, 2000));
    listings.append(held);
    service->script("/download/KILLED23", listings, "", true);

    {
        ChildProcess first(driver(), receiveArgs("KILLED23"), env());
        ASSERT_TRUE(service->waitForRequests("/download/KILLED23", 2)) << first.stderrText();
        ASSERT_EQ(std::filesystem::file_size(inbox + "/movie.bin.parcelora"), 1000u)
            << first.stderrText();
        first.signal(SIGKILL);
        first.waitForExit();
    }
    listOneFile("KILLED23", "movie.bin", url, 2000);
    peer.serve("/movie", {{ScriptedFileServer::reply(200, bytes), {}}});

    const ChildProcess::Result result = receive("KILLED23");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(treeContents(inbox) == (std::map<std::string, std::string>{{"movie.bin", bytes}}))
        << TransferTest::describe(treeContents(inbox));
}

} // namespace
