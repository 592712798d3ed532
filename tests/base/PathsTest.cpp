/*
 * Tests the writable-folder checker and the cache path against a fresh home and data folder for
 * each case. The fixture deletes both singletons before and after each case, so every case builds
 * them afresh under its own environment. The protected-folder list comes from a SystemEnvironment
 * set with install() and is read when the checker is first made. One case forks a child that drops
 * to another user, because root can write into a read-only folder.
 */
#include "CachePath.h"
#include "ShellTestSupport.h"
#include "WritablePathChecker.h"

#include <platform/SystemEnvironment.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;

namespace {

// A fixed SystemEnvironment: protectedFolders() returns exactly the list it was built with, and
// userDomain() is empty.
class ListedEnvironment : public Platform::SystemEnvironment
{
public:
    explicit ListedEnvironment(QList<Platform::ProtectedFolder> folders)
        : m_folders(std::move(folders))
    {
    }
    QList<Platform::ProtectedFolder> protectedFolders() const override { return m_folders; }
    QString userDomain() const override { return QString(); }

private:
    QList<Platform::ProtectedFolder> m_folders;
};

class PathsTest : public ::testing::Test
{
protected:
    // The user member is built before this body runs, so the singletons made later in the case see
    // that case's environment variables.
    PathsTest()
    {
        WritablePathChecker::deleteInstance();
        CachePath::deleteInstance();
    }
    // This body runs before the user member is destroyed, so the singletons go while the case's
    // environment is still set; installing nullptr drops any ListedEnvironment before the next
    // case.
    ~PathsTest() override
    {
        WritablePathChecker::deleteInstance();
        CachePath::deleteInstance();
        Platform::SystemEnvironment::install(nullptr);
    }

    static bool writable(const std::string& path)
    {
        return WritablePathChecker::instance()->isWritable(QString::fromStdString(path));
    }

    ShellTest::UserFolders user;
};

// Asks the checker as an unprivileged user: root may write into any folder,
// so a folder's read-only mode only shows for another user. Returns nothing
// when the folder cannot be reached as that user.
std::optional<bool> writableAsNobody(const std::string& path, const std::string& reachable)
{
    // The child answers through its exit code. It returns 3 if it cannot change group and user,
    // and 2 if even the open folder is refused, since then a refusal of path would tell nothing.
    // Otherwise it returns 1 for writable and 0 for not. _exit skips the child's exit handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        WritablePathChecker* checker = WritablePathChecker::instance();
        if (!checker->isWritable(QString::fromStdString(reachable)))
            ::_exit(2);
        ::_exit(checker->isWritable(QString::fromStdString(path)) ? 1 : 0);
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal gives no answer, and so do exit
    // codes 2 and 3.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return std::nullopt;
    const int code = WEXITSTATUS(status);
    return code <= 1 ? std::optional<bool>(code == 1) : std::nullopt;
}

} // namespace

TEST_F(PathsTest, TheDataFolderFollowsTheOrganisationAndApplicationNames)
{
    // The expected path is the XDG data folder followed by the organisation and application names
    // that UserFolders sets.
    EXPECT_EQ(CachePath::instance()->getPath().toStdString(), user.dataFolder());
    // Asking does not create it.
    EXPECT_FALSE(fs::exists(user.dataFolder()));
}

TEST_F(PathsTest, OnlyExistingWritableFoldersQualify)
{
    const std::string folder = TestEnvironment::makeTempDir("paths");
    fs::create_directories(folder + "/inbox");
    writeFile(folder + "/file.txt", "x");

    EXPECT_TRUE(writable(folder + "/inbox"));
    EXPECT_TRUE(writable(user.home()));
    EXPECT_FALSE(writable(folder + "/file.txt"));
    // Missing paths, plain files and an empty path are all refused; only existing folders can
    // qualify.
    EXPECT_FALSE(writable(folder + "/missing"));
    EXPECT_FALSE(writable(""));
}

TEST_F(PathsTest, AReadOnlyFolderDoesNotQualify)
{
    const std::string folder = TestEnvironment::makeTempDir("paths");
    const std::string readOnly = folder + "/read-only";
    const std::string open = folder + "/open";
    fs::create_directories(readOnly);
    fs::create_directories(open);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);

    // When not running as root the mode bits apply directly, so the checker in this process sees
    // the difference itself.
    if (::geteuid() != 0) {
        EXPECT_FALSE(writable(readOnly));
        EXPECT_TRUE(writable(open));
        return;
    }
    // Let the unprivileged user reach both folders.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // Walks up from folder and gives each level mode 0711, so the other user can pass through to
    // both folders. The walk stops once the path is shorter than TestEnvironment::root(): for a
    // root /tmp/x and folder /tmp/x/paths-1 it changes those two and stops at /tmp.
    for (fs::path p = folder; p.string().size() >= TestEnvironment::root().size();
         p = p.parent_path())
        ::chmod(p.c_str(), 0711);
    const auto result = writableAsNobody(readOnly, open);
    // No answer means the child could not run the check at all, which says nothing about the
    // read-only folder.
    if (!result)
        GTEST_SKIP() << "the test folders cannot be reached as an unprivileged user";
    EXPECT_FALSE(*result);
}

TEST_F(PathsTest, TheSystemFoldersAreRefused)
{
    for (const char* path :
         {"/", "/usr", "/usr/share", "/usr/local/bin", "/etc", "/var", "/var/tmp", "/var/lib",
          "/var/log", "/var/cache/apt", "/home", "/boot"})
        EXPECT_FALSE(writable(path)) << path;
}

TEST_F(PathsTest, ProtectedEntriesMatchAsTheyAreListed)
{
    const std::string folder = TestEnvironment::makeTempDir("protected");
    for (const char* sub : {"/system/Temp/deep", "/users/ana/Downloads", "/SYSTEM", "/other"})
        fs::create_directories(folder + sub);
    const QString base = QString::fromStdString(folder);
    // The flag sets each entry's reach. With true, the folder and everything below it are refused.
    // With false, only the folder itself is refused, so users/ana and its Downloads stay writable.
    Platform::SystemEnvironment::install(std::make_unique<ListedEnvironment>(
        QList<Platform::ProtectedFolder>{{base + "/system", true}, {base + "/users", false}}));

    struct Case
    {
        std::string path;
        bool expected;
    };
    for (const Case& c : {
             Case{folder + "/system", false},
             Case{folder + "/system/Temp", false},
             Case{folder + "/system/Temp/deep", false},
             Case{folder + "/system/Temp/../Temp/deep/", false},
             Case{folder + "/users", false},
             Case{folder + "/users/ana/Downloads", true},
             Case{folder + "/users/ana", true},
             // Written with a trailing separator it is not the listed folder.
             Case{folder + "/users/", true},
             // The comparison keeps letter case.
             Case{folder + "/SYSTEM", true},
             Case{folder + "/other", true},
         })
        EXPECT_EQ(writable(c.path), c.expected) << c.path;
}

TEST_F(PathsTest, TheListIsTakenWhenTheCheckerIsMade)
{
    const std::string folder = TestEnvironment::makeTempDir("protected");
    // This first call makes the checker before any list is installed, so installing one afterwards
    // changes nothing until the instance is deleted and made again.
    EXPECT_TRUE(writable(folder));
    Platform::SystemEnvironment::install(std::make_unique<ListedEnvironment>(
        QList<Platform::ProtectedFolder>{{QString::fromStdString(folder), true}}));
    EXPECT_TRUE(writable(folder));
    WritablePathChecker::deleteInstance();
    EXPECT_FALSE(writable(folder));
}
