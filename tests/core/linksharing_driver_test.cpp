// The driver's receive, run as a child process: a key that the service names
// a link-sharing key is downloaded from the partner's server instead; any
// other failure is not.
#include "linksharing_Fixture.h"

#include "ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace LinkSharingTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using TransferTest::patternBytes;
using TransferTest::temporaryFiles;
using TransferTest::treeContents;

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

} // namespace
