// Programs this one starts, waited for or on their own, start with the
// open-file limit this one was started with, not the one it raised for
// itself.
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include "platform/Launcher.h"
#include "platform/ProgramRunner.h"
#include "velkaro/runtime/OpenFileLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

using ParceloraTest::TestEnvironment;

namespace fs = std::filesystem;

TEST(SessionLimitTest, ProgramsStartWithTheLimitThisOneWasStartedWith)
{
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // A session's limit with room above it, as a desktop session gives.
    constexpr rlim_t Session = 200;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= Session)
        GTEST_SKIP() << "the hard limit leaves no room to raise";
    limit.rlim_cur = Session;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_TRUE(Velkaro::raiseOpenFileLimit());
    const std::string session = std::to_string(Session) + "\n";

    const Platform::ProgramRunner::Result waited = Platform::ProgramRunner::current().run(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -Sn")},
        std::chrono::seconds(60));
    ASSERT_TRUE(waited.finished);
    EXPECT_EQ(waited.output.toStdString(), session) << "a program waited for";

    const std::string told = TestEnvironment::makeTempDir("limit") + "/limit";
    ASSERT_TRUE(Platform::Launcher::current().startProgram(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("ulimit -Sn > \"$0.part\" && mv \"$0.part\" \"$0\""),
         QString::fromStdString(told)}));
    ASSERT_TRUE(ParceloraTest::waitUntil([&] { return fs::exists(told); }));
    EXPECT_EQ(ParceloraTest::readFile(told), session) << "a program on its own";

    EXPECT_FALSE(
        Platform::Launcher::current().startProgram(QStringLiteral("/nonexistent/program"), {}));
}
