// Link-sharing downloads through the double's partner server: a share's
// files arrive byte for byte, the partner values stay with the key they came
// from, expired tokens are renewed, failed and retried rounds leave no
// temporary copies, hostile names stay in the download folder, and a cancel
// leaves nothing behind.
#include "linksharing_Fixture.h"

#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/TextCodec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace LinkSharingTest;
using ::testing::IsEmpty;
using TransferTest::patternBytes;
using TransferTest::TaskProbe;
using TransferTest::temporaryFiles;
using TransferTest::treeContents;
using TransferTest::treeEntries;
using Velkaro::DownloadLinkSharingTask;
using Velkaro::DownloadTask;
using Velkaro::TransferTask;

namespace fs = std::filesystem;

namespace {

// Adds three helpers to the fixture. The service double, inbox, linkOption, makeTask and requests
// all come from LinkSharingFixture, so they are what carries over between downloads within one
// test.
class LinkSharingTaskTest : public LinkSharingFixture
{
protected:
    // Runs one download of the key to its end; returns the FINISHED code.
    int download(const std::string& key, std::vector<int>* codes = nullptr)
    {
        // Each call builds a fresh task, so no task state is shared between calls; only the
        // fixture's stores (linkOption, the double's request log, the inbox) link one download to
        // the next.
        auto task = makeTask(key);
        TaskProbe probe(*task);
        probe.start();
        // finish waits for the run to end and returns its FINISHED code. The posted codes are read
        // only afterwards, so they cover the whole run.
        const int finished = probe.finish();
        // codes is optional; a caller that passes null gets only the finished code.
        if (codes)
            *codes = probe.codes();
        return finished;
    }

    // Counts the requests the double recorded on exactly this path. Paths are compared as written,
    // so "/download/LINKAB23" and "/download/linkab23" are counted apart.
    std::size_t count(const std::string& path) { return requests(path).size(); }

    // Builds name → bytes, the shape treeContents returns, so a whole download compares in one
    // EXPECT_EQ. A duplicate name would keep only its later bytes.
    static std::map<std::string, std::string> expected(const std::vector<SharedFile>& files)
    {
        std::map<std::string, std::string> out;
        for (const SharedFile& file : files)
            out[file.name] = file.bytes;
        return out;
    }
};

TEST_F(LinkSharingTaskTest, FilesOfALinkArriveByteIdenticalThroughThePartner)
{
    // Covers a nested path (docs/ must be created), a zero-byte file and sizes that are not round
    // (70001), besides a small text file.
    const std::vector<SharedFile> files = {{"photo.jpg", patternBytes(300000, 1)},
                                           {"docs/report.pdf", patternBytes(70001, 2)},
                                           {"empty.txt", ""},
                                           {"notes.txt", "hello\n"}};
    // makeLink registers the share with the double and returns its description; this file reads
    // authz_key, device_id and each file's path from it.
    const Json::Value link = makeLink(files, "LINKAB23");
    const std::string authz = link["authz_key"].asString();

    // Typed in lower case; the partner knows it in upper case only.
    auto task = makeTask("linkab23");
    TaskProbe probe(*task);
    probe.start();
    // ASSERT stops the test here, because every later check reads files and requests that only a
    // finished run leaves.
    ASSERT_EQ(probe.finish(), TransferTask::FINISHED_SUCCESS);
    EXPECT_TRUE(probe.posted(TransferTask::PREPARING_UPDATED_KEY));
    EXPECT_TRUE(probe.posted(TransferTask::PREPARING_UPDATED_FILE_LIST));
    // getValue returns boost::any; any_cast throws if the stored type differs, and gtest reports
    // that as a failure instead of a wrong comparison.
    EXPECT_EQ(boost::any_cast<std::string>(task->getValue(TransferTask::VALUE_PEER_DEVICE_ID)),
              link["device_id"].asString());
    EXPECT_EQ(boost::any_cast<TransferTask::Mode>(task->getValue(TransferTask::VALUE_MODE)),
              TransferTask::MODE_UPLOAD);

    EXPECT_EQ(treeContents(inbox), expected(files));
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());

    // Registration: the key's authorization, this device, the client's
    // types; nothing of the service's own credentials.
    const Json::Value registration = requests("/register");
    // A key seen for the first time registers exactly once.
    ASSERT_EQ(registration.size(), 1u);
    EXPECT_EQ(registration[0]["headers"]["authorization"], authz);
    EXPECT_FALSE(registration[0]["headers"].isMember("velkaro-key"));
    Json::Value body;
    // The registration body is recorded as a JSON string. Parsing it under ASSERT keeps a parse
    // failure from passing as a comparison of null values.
    ASSERT_TRUE(Velkaro::jsonParse(registration[0]["body"].asString(), body));
    EXPECT_EQ(body["ext_user_info"]["ext_did"], receiverCredential.deviceId());
    EXPECT_EQ(body["ext_user_info"]["ext_dvc_type"], 5);
    EXPECT_EQ(body["ext_user_info"]["ext_os_type"], 10);
    // find returns npos only when the uid holds no '-' at all.
    EXPECT_EQ(body["ext_user_info"]["ext_uid"].asString().find('-'), std::string::npos);
    EXPECT_EQ(body["pkg"]["pv"], "0.0.1");
    EXPECT_EQ(body["pkg"]["vc"], "001");

    const Json::Value listing = requests("/download/LINKAB23");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(count("/download/linkab23"), 0u);
    EXPECT_EQ(listing[0]["method"], "GET");
    EXPECT_EQ(listing[0]["headers"]["authorization"], authz);

    // The files go without any of the partner's headers, each once.
    for (const Json::Value& file : link["files"]) {
        // Each file's own path is fetched exactly once, and none of the four partner headers named
        // below is present on that request.
        const Json::Value fetched = requests(file["path"].asString());
        ASSERT_EQ(fetched.size(), 1u) << file["name"];
        for (const char* header : {"authorization", "uid", "access-token", "refresh-token"})
            EXPECT_FALSE(fetched[0]["headers"].isMember(header)) << header;
    }

    // What outlives the task, bound to the key it came from.
    const auto values = linkOption->values();
    // values().at throws when a name is missing, so an absent entry also fails the test.
    EXPECT_EQ(values.at("link_key"), "LINKAB23");
    EXPECT_EQ(values.at("auth_key"), authz);
    EXPECT_EQ(values.at("device_id"), link["device_id"].asString());
    EXPECT_EQ(values.at("share_server"), service->baseUrl());
    // These values are made by the double, so only their presence, non-empty, is checked.
    for (const char* name : {"quorvel_uid", "refresh_token", "access_token"})
        EXPECT_FALSE(values.at(name).empty()) << name;

    // None of the secrets reaches a log line.
    const auto lines = logLines();
    // Guards against the loop below passing with nothing to search.
    ASSERT_FALSE(lines.empty());
    // Checks every secret against every captured line.
    for (const std::string& secret :
         {authz, values.at("refresh_token"), values.at("access_token")}) {
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(LinkSharingTaskTest, StoredValuesServeOnlyTheKeyTheyCameFrom)
{
    const Json::Value a = makeLink({{"a.txt", "of link a"}}, "KEYAAA23");
    const Json::Value b = makeLink({{"b.txt", "of link b"}}, "KEYBBB23");
    const std::string searchA = "/api/v1/key/search/KEYAAA23";

    // The first run fills linkOption; its uid is kept to show that key B does not reuse it.
    ASSERT_EQ(download("KEYAAA23"), TransferTask::FINISHED_SUCCESS);
    const std::string uidA = linkOption->values().at("quorvel_uid");
    ASSERT_EQ(count("/register"), 1u);

    // Everything stored: no key search, no registration, no refresh; the
    // listing is the only partner request.
    ASSERT_EQ(download("KEYAAA23"), TransferTask::FINISHED_SUCCESS);
    // A second run on the same key adds no search and no registration, and only one listing (2 in
    // all).
    EXPECT_EQ(count(searchA), 1u);
    EXPECT_EQ(count("/register"), 1u);
    EXPECT_EQ(count("/auth/v1/login"), 0u);
    EXPECT_EQ(count("/download/KEYAAA23"), 2u);

    // Another key searches, registers and lists with its own values.
    ASSERT_EQ(download("KEYBBB23"), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(count("/api/v1/key/search/KEYBBB23"), 1u);
    const Json::Value registrations = requests("/register");
    ASSERT_EQ(registrations.size(), 2u);
    // registrations[1] is B's, made with B's authorization, not A's.
    EXPECT_EQ(registrations[1]["headers"]["authorization"], b["authz_key"]);
    for (const Json::Value& listing : requests("/download/KEYBBB23")) {
        EXPECT_EQ(listing["headers"]["authorization"], b["authz_key"]);
        // Every listing of B carries a uid other than A's stored one.
        EXPECT_NE(listing["headers"]["uid"].asString(), uidA);
    }
    EXPECT_EQ(linkOption->values().at("link_key"), "KEYBBB23");
    EXPECT_EQ(linkOption->values().at("auth_key"), b["authz_key"].asString());

    // The first key's values went with the switch: it starts over.
    ASSERT_EQ(download("KEYAAA23"), TransferTask::FINISHED_SUCCESS);
    // After B took the store over, A searches again (2) and registers again (3 in all).
    EXPECT_EQ(count(searchA), 2u);
    EXPECT_EQ(count("/register"), 3u);
    EXPECT_EQ(requests("/register")[2]["headers"]["authorization"], a["authz_key"]);

    // Four runs leave four files: the repeated downloads of a.txt do not replace one another.
    EXPECT_EQ(treeContents(inbox).size(), 4u);
}

TEST_F(LinkSharingTaskTest, ExpiredPartnerTokensAreRenewedWithinTheRun)
{
    makeLink({{"t.txt", "tokens"}}, "TOKENS23");
    // This first run stores the tokens that the cases below expire.
    ASSERT_EQ(download("TOKENS23"), TransferTask::FINISHED_SUCCESS);

    struct Case
    {
        const char* expire;
        // Partner requests the next run adds.
        std::size_t refreshes;
        std::size_t registrations;
        std::size_t listings;
    };
    // An expired access token is renewed with the refresh token; when that
    // one has expired too, its refusal (400) leads to a fresh registration.
    const Case cases[] = {{"access", 1, 0, 2}, {"all", 1, 1, 2}};
    for (const Case& c : cases) {
        // Counts are taken before each case so that it checks only what its own run adds.
        const std::size_t refreshes = count("/auth/v1/login");
        const std::size_t registrations = count("/register");
        const std::size_t listings = count("/download/TOKENS23");
        const std::string oldAccess = linkOption->values().at("access_token");
        Json::Value kind(Json::objectValue);
        kind["kind"] = c.expire;
        // Asks the double to expire the stored tokens of the given kind.
        service->control("POST", "linksharing/tokens/expire", kind);

        ASSERT_EQ(download("TOKENS23"), TransferTask::FINISHED_SUCCESS) << c.expire;
        // Traced: for "all", the refresh is tried once and refused, one fresh registration
        // follows, and the run lists twice where a run on valid tokens lists once.
        EXPECT_EQ(count("/auth/v1/login") - refreshes, c.refreshes) << c.expire;
        EXPECT_EQ(count("/register") - registrations, c.registrations) << c.expire;
        EXPECT_EQ(count("/download/TOKENS23") - listings, c.listings) << c.expire;
        // Either way, the run must leave a new access token in the store.
        EXPECT_NE(linkOption->values().at("access_token"), oldAccess) << c.expire;
    }
}

TEST_F(LinkSharingTaskTest, ARetriedRoundFetchesOnlyWhatIsMissingAndLeavesNoCopies)
{
    const std::vector<SharedFile> files = {{"one.bin", patternBytes(50000, 3)},
                                           {"two.bin", patternBytes(60000, 4)},
                                           {"three.bin", patternBytes(70000, 5)}};
    const Json::Value link = makeLink(files, "RETRY234");
    // The first answer for "two.bin" ends short: that round fails.
    Json::Value shortAnswer(Json::objectValue);
    shortAnswer["status"] = 200;
    shortAnswer["raw_body"] = "short";
    Json::Value responses(Json::arrayValue);
    responses.append(shortAnswer);
    // Without the trailing true used in the failed-download test, only the first request for
    // two.bin gets this answer; the retry gets the real file.
    service->script(link["files"][1]["path"].asString(), responses);

    ASSERT_EQ(download("RETRY234"), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(treeContents(inbox), expected(files));
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    // Two rounds, each listing the share once.
    EXPECT_EQ(count("/download/RETRY234"), 2u);
    // one.bin and three.bin came whole in round one and are not fetched again; only two.bin is
    // fetched a second time.
    EXPECT_EQ(count(link["files"][0]["path"].asString()), 1u);
    EXPECT_EQ(count(link["files"][1]["path"].asString()), 2u);
    EXPECT_EQ(count(link["files"][2]["path"].asString()), 1u);
}

TEST_F(LinkSharingTaskTest, AFailedDownloadLeavesNoTemporaryFiles)
{
    const std::vector<SharedFile> files = {{"good.bin", patternBytes(40000, 6)},
                                           {"broken.bin", patternBytes(40000, 7)}};
    const Json::Value link = makeLink(files, "BROKEN23");
    Json::Value shortAnswer(Json::objectValue);
    shortAnswer["status"] = 200;
    shortAnswer["raw_body"] = "short";
    Json::Value responses(Json::arrayValue);
    responses.append(shortAnswer);
    // With the trailing true, every request for broken.bin gets the short answer, so no round can
    // succeed.
    service->script(link["files"][1]["path"].asString(), responses, "", true);

    ASSERT_EQ(download("BROKEN23"), TransferTask::FINISHED_ERROR);
    // Six rounds, each listing the share again.
    EXPECT_EQ(count("/download/BROKEN23"), 6u);
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    // The file that came whole stays; only the broken one is missing.
    const std::map<std::string, std::string> arrived = {{"good.bin", files[0].bytes}};
    EXPECT_EQ(treeContents(inbox), arrived);
}

TEST_F(LinkSharingTaskTest, HostileNamesStayInTheDownloadFolder)
{
    // The pid keeps this absolute path apart from other test runs; it lies outside work, so
    // finding it would mean the name escaped.
    const std::string absolute = "/tmp/parcelora-ls-absolute-" + std::to_string(::getpid());
    // Parent steps, an absolute path, backslash separators, a step up after a subfolder, dot
    // segments, a bare "..", an empty name and a drive-letter path.
    const std::vector<std::string> names = {"../../escape.txt",
                                            absolute,
                                            "..\\..\\backslash.txt",
                                            "sub/../../up.txt",
                                            "./dot/./x.txt",
                                            "..",
                                            "",
                                            "C:\\Windows\\evil.txt"};
    std::vector<SharedFile> files;
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back({names[i], "file " + std::to_string(i)});
    makeLink(files, "HOSTILE2");

    ASSERT_EQ(download("HOSTILE2"), TransferTask::FINISHED_SUCCESS);

    // rfind with position 0 is a prefix test: every entry anywhere under work must lie inside
    // inbox.
    for (const std::string& entry : treeEntries(work))
        EXPECT_EQ(entry.rfind("inbox", 0), 0u) << entry;
    EXPECT_FALSE(fs::exists(absolute));
    // escape.txt and up.txt would land beside work if their ".." steps were followed.
    EXPECT_FALSE(fs::exists(fs::path(work).parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(fs::path(work).parent_path() / "up.txt"));
    // Every file arrived once, under some name inside the folder.
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : treeContents(inbox)) {
        // No component of any stored name may be "..".
        for (const auto& part : fs::path(name))
            EXPECT_NE(part.string(), "..") << name;
        contents.push_back(bytes);
    }
    std::vector<std::string> sent;
    for (const SharedFile& file : files)
        sent.push_back(file.bytes);
    // Names may be rewritten, so only the sorted contents are compared. Each "file i" content is
    // distinct, so equality means each file arrived exactly once.
    std::sort(contents.begin(), contents.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(contents, sent);
}

TEST_F(LinkSharingTaskTest, KeysThatLeadToNoShareEndWithNoSuchKey)
{
    const Json::Value link = makeLink({{"x.txt", "x"}}, "KNOWN234");
    Json::Value unknownShare(Json::objectValue);
    unknownShare["status"] = 200;
    unknownShare["body"]["rcode"] = "4000201016";
    Json::Value notLinkSharing(Json::objectValue);
    notLinkSharing["status"] = 200;
    notLinkSharing["body"]["key"] = "123456";
    notLinkSharing["body"]["is_link_sharing"] = false;

    struct Case
    {
        const char* what;
        std::string key;
        std::string scriptedPath;
        Json::Value answer;
    };
    // The first case scripts nothing (the double has no such key); the other two script one answer
    // on the path named.
    const Case cases[] = {
        {"unknown to the service", "NOPE2345", "", Json::Value()},
        {"a transfer key, not a link", "123456", "/api/v1/key/search/123456", notLinkSharing},
        {"unknown to the partner", "KNOWN234", "/download/KNOWN234", unknownShare},
    };
    for (const Case& c : cases) {
        if (!c.scriptedPath.empty()) {
            Json::Value responses(Json::arrayValue);
            responses.append(c.answer);
            service->script(c.scriptedPath, responses);
        }
        std::vector<int> codes;
        EXPECT_EQ(download(c.key, &codes), TransferTask::FINISHED_ERROR) << c.what;
        // Contains, because a run may post other codes beside this one.
        EXPECT_THAT(codes, ::testing::Contains(DownloadTask::ERROR_NO_EXIST_KEY)) << c.what;
    }
    EXPECT_THAT(treeContents(inbox), IsEmpty());
    // Only the partner case gets far enough to register; the other two stop before registration.
    EXPECT_EQ(count("/register"), 1u);
}

TEST_F(LinkSharingTaskTest, AKeySearchWithoutAnAnswerStopsAndStoresNothing)
{
    makeLink({{"s.txt", "s"}}, "SEARCH23");
    // The store is seeded with another key's values and snapshotted, to show a failed search
    // leaves them untouched.
    linkOption->setValue("link_key", "OTHER234");
    linkOption->setValue("auth_key", "authorization-of-another-key");
    const auto before = linkOption->values();
    Json::Value failure(Json::objectValue);
    failure["status"] = 500;
    Json::Value responses(Json::arrayValue);
    responses.append(failure);
    service->script("/api/v1/key/search/SEARCH23", responses, "", true);

    std::vector<int> codes;
    EXPECT_EQ(download("SEARCH23", &codes), TransferTask::FINISHED_ERROR);
    // A search that gets a 500 is reported as a network error and not read as an unknown key.
    EXPECT_THAT(codes, ::testing::Contains(TransferTask::ERROR_SERVER_NETWORK));
    EXPECT_THAT(codes, ::testing::Not(::testing::Contains(DownloadTask::ERROR_NO_EXIST_KEY)));
    EXPECT_EQ(linkOption->values(), before);
    EXPECT_EQ(count("/register"), 0u);
    // Nothing reaches the partner: no registration, no listing.
    EXPECT_EQ(count("/download/SEARCH23"), 0u);
}

TEST_F(LinkSharingTaskTest, ACancelLeavesNothingBehindAndTheTaskStartsAgain)
{
    const Json::Value link = makeLink({{"slow.bin", patternBytes(100000, 8)}}, "CANCEL23");
    Json::Value held(Json::objectValue);
    // The answer for the file is held for a minute, so the cancel lands while it is being fetched.
    held["delay_ms"] = 60000;
    Json::Value responses(Json::arrayValue);
    responses.append(held);
    service->script(link["files"][0]["path"].asString(), responses, "", true);

    auto task = makeTask("CANCEL23");
    TaskProbe probe(*task);
    probe.start();
    // Waiting for the new-file event makes sure the cancel comes during the transfer, not before
    // it.
    ASSERT_TRUE(probe.waitFor(TransferTask::TRANSFERRING_START_NEW_FILE));
    task->cancel();
    EXPECT_EQ(probe.finish(), TransferTask::FINISHED_CANCEL);
    EXPECT_THAT(treeContents(inbox), IsEmpty());
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());

    // The cancel was this side's alone (the partner hears nothing of it):
    // the next run starts clean and fetches the file.
    Json::Value pass(Json::objectValue);
    pass["pass"] = true;
    Json::Value passing(Json::arrayValue);
    passing.append(pass);
    // Replaces the held script, so the next run's fetch goes through.
    service->script(link["files"][0]["path"].asString(), passing, "", true);
    // The same task object with a new probe: a cancelled task can be started again.
    TaskProbe again(*task);
    again.start();
    EXPECT_EQ(again.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(again.codes());
    // Compared whole: a mismatch would print a hundred kilobytes.
    EXPECT_TRUE(treeContents(inbox) ==
                (std::map<std::string, std::string>{{"slow.bin", patternBytes(100000, 8)}}));
}

TEST_F(LinkSharingTaskTest, ARestartedTaskKeepsNothingOfItsEarlierRun)
{
    const Json::Value a = makeLink({{"a.txt", "of link a"}}, "KEYAAA23");
    makeLink({{"b.txt", "of link b"}}, "KEYBBB23");
    // One task, started twice; between its runs key B's download replaces the stored values.
    auto task = makeTask("KEYAAA23");
    {
        TaskProbe first(*task);
        first.start();
        ASSERT_EQ(first.finish(), TransferTask::FINISHED_SUCCESS);
    }
    // Another key's download takes the store over meanwhile.
    ASSERT_EQ(download("KEYBBB23"), TransferTask::FINISHED_SUCCESS);
    // B's uid is kept to show that A's second run does not send it.
    const std::string uidB = linkOption->values().at("quorvel_uid");

    // Started again, the task looks its key up afresh instead of going on
    // with the authorization of its last run and the partner values of B.
    TaskProbe second(*task);
    second.start();
    ASSERT_EQ(second.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(second.codes());
    // The restarted task searches its key again (2) instead of reusing its first run's result.
    EXPECT_EQ(count("/api/v1/key/search/KEYAAA23"), 2u);
    const Json::Value listings = requests("/download/KEYAAA23");
    ASSERT_EQ(listings.size(), 2u);
    // The second listing of A carries A's authorization and a uid other than B's.
    EXPECT_EQ(listings[1]["headers"]["authorization"], a["authz_key"]);
    EXPECT_NE(listings[1]["headers"]["uid"].asString(), uidB);
    // The store ends bound to A again.
    EXPECT_EQ(linkOption->values().at("link_key"), "KEYAAA23");
}

} // namespace
