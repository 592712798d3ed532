/*
 * Tests InstanceLock, a per-user lock named by a string and kept as a file in the user runtime
 * folder, and UserRuntimeDir, which picks that folder. A helper binary holds the lock from another
 * process. The tests cover exclusion between objects and processes, release when the holder is
 * killed, and a short note the holder shares with others. They also check that each runtime folder
 * has its own lock, that the fallback folder sits in TMPDIR with mode 0700, and that a planted
 * link or a folder owned by someone else is refused.
 */
#include <platform/InstanceLock.h>
#include <platform/UserRuntimeDir.h>

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using ParceloraTest::ChildProcess;
using ParceloraTest::ScopedEnv;
using ParceloraTest::TestEnvironment;
using Platform::InstanceLock;
using Platform::UserRuntimeDir;

namespace {

// lstat rather than stat, so a link reports its own mode and not its target's; the mask keeps the
// permission, setuid, setgid and sticky bits.
mode_t modeOf(const QString& path)
{
    struct stat st;
    EXPECT_EQ(::lstat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// The helper prints "locked" and holds the lock until its stdin closes, or prints "busy" and exits
// with 1.
std::string holder()
{
    return TestEnvironment::binDir() + "/platform_lock_holder";
}

bool isLockedLine(const std::string& line)
{
    return line == "locked";
}

} // namespace

TEST(InstanceLock, OneHolderPerUserAtATime)
{
    InstanceLock first("parcelora");
    InstanceLock second("parcelora");
    InstanceLock other("otherprogram");

    ASSERT_TRUE(first.tryLock());
    // Asking again on an object that already holds the lock succeeds.
    EXPECT_TRUE(first.tryLock());
    // A second object with the same name fails even within the same process.
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(other.tryLock());

    // The lock file is the runtime folder, then the name, then ".lock".
    EXPECT_EQ(first.filePath(), QString(std::getenv("XDG_RUNTIME_DIR")) + "/parcelora.lock");
    EXPECT_EQ(modeOf(first.filePath()), 0600u);

    first.unlock();
    EXPECT_TRUE(second.tryLock());
}

TEST(InstanceLock, AnotherProcessSeesTheLockAndAKilledHolderLeavesNoneBehind)
{
    ChildProcess holding(holder(), {"parcelora"});
    // Blocks until the child reports "locked", so the checks below run only once the lock is
    // really held.
    ASSERT_TRUE(holding.waitForLine(isLockedLine));

    const auto second = ChildProcess::run(holder(), {"parcelora"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, "busy\n");
    InstanceLock here("parcelora");
    EXPECT_FALSE(here.tryLock());

    // SIGKILL allows no cleanup, so the lock coming free afterwards shows it is released by the
    // process ending.
    holding.signal(SIGKILL);
    ASSERT_TRUE(holding.waitForExit());
    EXPECT_TRUE(here.tryLock());
}

TEST(InstanceLock, TheHoldersNoteIsReadByOthersAndGoesWithTheHolder)
{
    InstanceLock holder("parcelora");
    InstanceLock other("parcelora");
    ASSERT_TRUE(holder.tryLock());
    EXPECT_TRUE(holder.setNote("starting"));
    EXPECT_EQ(other.note(), "starting");
    // A shorter note leaves nothing of the longer one behind.
    EXPECT_TRUE(holder.setNote("up"));
    EXPECT_EQ(other.note(), "up");
    // Only the holder writes.
    EXPECT_FALSE(other.setNote("mine"));
    EXPECT_EQ(other.note(), "up");

    // A holder gone without a word (a crash) leaves its note to nobody.
    holder.unlock();
    ASSERT_TRUE(other.tryLock());
    // The new holder starts with an empty note, so a note never outlives the holder that wrote it.
    EXPECT_EQ(other.note(), "");
}

TEST(InstanceLock, AnotherUsersRuntimeFolderHasItsOwnLock)
{
    ChildProcess holding(holder(), {"parcelora"});
    ASSERT_TRUE(holding.waitForLine(isLockedLine));

    const std::string otherRuntime = TestEnvironment::makeTempDir("other-user-run");
    // With a different XDG_RUNTIME_DIR the child gets its own lock file, and it locks while the
    // first child still holds the lock.
    const auto elsewhere =
        ChildProcess::run(holder(), {"parcelora"}, {{"XDG_RUNTIME_DIR", otherRuntime}});
    EXPECT_EQ(elsewhere.out, "locked\n");
}

TEST(UserRuntimeDir, FallsBackToAPrivateFolderInTheTempFolder)
{
    const std::string tmp = TestEnvironment::makeTempDir("tmp");
    ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    // The fallback is TMPDIR plus "/parcelora-" plus the effective uid, so with uid 1000 it ends
    // in "parcelora-1000".
    const QString expected =
        QString::fromStdString(tmp) + "/parcelora-" + QString::number(::geteuid());

    struct Case
    {
        const char* runtime;
        mode_t runtimeMode;
    };
    const std::string loose = TestEnvironment::makeTempDir("loose-run");
    ::chmod(loose.c_str(), 0755);
    // Unset, empty, relative, or an existing folder with mode 0755: each is rejected and the
    // fallback is used instead.
    for (const Case& c :
         {Case{nullptr, 0}, Case{"", 0}, Case{"relative/run", 0}, Case{loose.c_str(), 0755}}) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(UserRuntimeDir::path(), expected) << (c.runtime ? c.runtime : "(unset)");
        EXPECT_EQ(modeOf(expected), 0700u);
    }

    // Our own folder left with a loose mode is closed again.
    ::chmod(expected.toLocal8Bit().constData(), 0777);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    // entryPath goes through the same check, so the folder is set back to 0700 on this call.
    EXPECT_EQ(UserRuntimeDir::entryPath("parcelora.lock"), expected + "/parcelora.lock");
    EXPECT_EQ(modeOf(expected), 0700u);

    InstanceLock lock("parcelora");
    EXPECT_TRUE(lock.tryLock());
    EXPECT_EQ(lock.filePath(), expected + "/parcelora.lock");
}

TEST(UserRuntimeDir, RefusesAFallbackFolderThatIsNotOurs)
{
    const std::string tmp = TestEnvironment::makeTempDir("tmp");
    ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string planted = tmp + "/parcelora-" + std::to_string(::geteuid());

    // A link planted in the shared temp folder is not followed.
    const std::string target = TestEnvironment::makeTempDir("target");
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    // A link at the fallback path makes path() empty; the lock then has no file and cannot be
    // taken.
    EXPECT_EQ(UserRuntimeDir::path(), QString());
    InstanceLock lock("parcelora");
    EXPECT_TRUE(lock.filePath().isEmpty());
    EXPECT_FALSE(lock.tryLock());
    ::unlink(planted.c_str());

    // A folder made by another user is not used either.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    // Hands the folder to a uid and gid other than root's, so the owner no longer matches the
    // test's effective uid.
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(UserRuntimeDir::path(), QString());
}
