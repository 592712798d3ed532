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
    ChildProcess::Result receive(const std::string& key)
    {
        const std::vector<std::string> args = {
            "--api-url", service->apiUrl(), "--data-dir", work + "/driver", "receive",
            key,         "--dir",           inbox,        "--partner-url",  service->baseUrl()};
        return ChildProcess::run(
            TestEnvironment::binDir() + "/parcelora-cli", args,
            {{"PARCELORA_TIME_DIVISOR", "10"},
             {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}});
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

TEST_F(LinkSharingDriverTest, OtherFailuresDoNotFallBack)
{
    const ChildProcess::Result result = receive("404404");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("failed: key 404404: there is no such key"));
    EXPECT_EQ(requests("/api/v1/key/search/404404").size(), 1u);
    EXPECT_EQ(requests("/register").size(), 0u);
}

} // namespace
