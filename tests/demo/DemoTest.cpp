// scripts/demo.sh as the README's first command runs it: the service
// stand-in on loopback, a request through the driver, and a folder sent by
// key from one driver process and received by another.

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ::testing::HasSubstr;

namespace {

TEST(Demo, TheReadmeMainJobRuns)
{
    const std::string script = TestEnvironment::sourceDir() + "/scripts/demo.sh";
    const std::string build = std::filesystem::path(TestEnvironment::binDir()).parent_path();
    // A session of its own: should the demo hang, the stand-in and the
    // driver processes it started go with it.
    ChildProcess demo("setsid", {"bash", script, build});
    demo.closeStdin();
    const auto exitCode = demo.waitForExit(std::chrono::minutes(4));
    if (!exitCode)
        ::kill(-demo.pid(), SIGKILL);
    const std::string transcript = demo.stdoutText() + demo.stderrText();
    ASSERT_TRUE(exitCode.has_value()) << "the demo did not end\n" << transcript;
    ASSERT_EQ(*exitCode, 0) << transcript;
    EXPECT_THAT(demo.stdoutText(), HasSubstr("every file arrived byte-identical")) << transcript;
}

} // namespace
