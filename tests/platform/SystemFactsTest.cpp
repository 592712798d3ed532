/*
 * Checks the two replaceable platform facades: ScreenInfo for the primary screen's logical DPI,
 * and SystemEnvironment for the protected folder list and the user domain. Each test first
 * compares current() with the value read straight from the system. It then installs a fixed
 * subclass and checks that current() answers from it. Finally it installs nullptr to get the
 * system-backed object back, which keeps the replacement out of later tests.
 */
#include <platform/ScreenInfo.h>
#include <platform/SystemEnvironment.h>

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <unistd.h>

using Platform::ProtectedFolder;
using Platform::ScreenInfo;
using Platform::SystemEnvironment;

namespace {

class FixedScreen : public ScreenInfo
{
public:
    explicit FixedScreen(double dpi) : m_dpi(dpi) {}
    double logicalDpiX() const override { return m_dpi; }

private:
    double m_dpi;
};

class FixedEnvironment : public SystemEnvironment
{
public:
    QList<ProtectedFolder> protectedFolders() const override { return {{"/x", true}}; }
    QString userDomain() const override { return "WORKGROUP"; }
};

} // namespace

TEST(ScreenInfo, ReadsThePrimaryScreenAndCanBeReplaced)
{
    // Read straight from Qt as the reference value, which needs a running QGuiApplication with a
    // primary screen.
    const double screenDpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    ASSERT_GT(screenDpi, 0);
    EXPECT_DOUBLE_EQ(ScreenInfo::current().logicalDpiX(), screenDpi);
    ScreenInfo::install(std::make_unique<FixedScreen>(144.0));
    EXPECT_DOUBLE_EQ(ScreenInfo::current().logicalDpiX(), 144.0);
    // Installing nullptr drops the replacement, so current() reads the primary screen again.
    ScreenInfo::install(nullptr);
    EXPECT_DOUBLE_EQ(ScreenInfo::current().logicalDpiX(), screenDpi);
}

TEST(SystemEnvironment, ProtectsTheSystemTreesAndNamesTheHost)
{
    const SystemEnvironment& environment = SystemEnvironment::current();
    const auto folders = environment.protectedFolders();
    // The match is on the exact string, so "/usr/" would not find "/usr". The pointer points into
    // folders and is null when no entry matches.
    const auto find = [&folders](const QString& path) -> const ProtectedFolder* {
        for (const ProtectedFolder& folder : folders) {
            if (folder.path == path)
                return &folder;
        }
        return nullptr;
    };
    struct Expectation
    {
        const char* path;
        bool withSubfolders;
    };
    for (const Expectation& e :
         {Expectation{"/", false}, Expectation{"/home", false}, Expectation{"/usr", true},
          Expectation{"/etc", true}, Expectation{"/bin", true}, Expectation{"/var", false},
          Expectation{"/var/lib", true}, Expectation{"/var/log", true},
          Expectation{"/var/tmp", true}, Expectation{"/var/home", false},
          Expectation{"/boot", true}, Expectation{"/opt", true}}) {
        const ProtectedFolder* folder = find(e.path);
        ASSERT_NE(folder, nullptr) << e.path;
        EXPECT_EQ(folder->withSubfolders, e.withSubfolders) << e.path;
    }
    // Folders a user may well receive into stay out of the list.
    for (const char* path : {"/tmp", "/media", "/mnt", "/run", "/srv"})
        EXPECT_EQ(find(path), nullptr) << path;
    // Homes kept in /var/home (image-based systems) lie in no protected tree.
    for (const QString home : {"/home/ann", "/var/home/ann"}) {
        for (const ProtectedFolder& folder : folders) {
            // The added slash keeps "/var" from matching "/variant". With it,
            // "/var/home/ann/Downloads" does start with "/var/", but /var has withSubfolders
            // false, so it does not count as covered.
            const bool covers =
                folder.withSubfolders && (home + "/Downloads").startsWith(folder.path + "/");
            EXPECT_FALSE(covers) << folder.path.toStdString() << " covers " << home.toStdString();
        }
    }

    char host[256] = {};
    // The zeroed buffer and the size one short of it leave a terminating null even when the name
    // is cut.
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(environment.userDomain(), QString::fromLocal8Bit(host));

    SystemEnvironment::install(std::make_unique<FixedEnvironment>());
    EXPECT_EQ(SystemEnvironment::current().userDomain(), QString("WORKGROUP"));
    SystemEnvironment::install(nullptr);
    EXPECT_EQ(SystemEnvironment::current().userDomain(), QString::fromLocal8Bit(host));
}
