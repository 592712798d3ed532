#include <platform/BootEntry.h>

#include "CaseNames.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using Platform::BootEntry;
using Platform::RegistryStore;

namespace {

class BootEntryTest : public ::testing::Test
{
protected:
    std::string folder = TestEnvironment::makeTempDir("boot");
    RegistryStore registry{QString::fromStdString(folder + "/registry")};
    QString autostart = QString::fromStdString(folder + "/autostart");
    BootEntry entry{"Parcelora", "parcelora.desktop", registry, autostart};

    std::optional<QString> runValue() const
    {
        return registry.readString(RegistryStore::Hive::CurrentUser, BootEntry::RunKey,
                                   "Parcelora");
    }
};

} // namespace

TEST_F(BootEntryTest, EnableWritesTheRunValueAndTheAutostartEntry)
{
    EXPECT_FALSE(entry.isEnabled());
    ASSERT_TRUE(entry.enable("/opt/parcelora/parcelora", {"--tray"}));

    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(runValue(), QString("\"/opt/parcelora/parcelora\" --tray"));
    EXPECT_EQ(entry.runCommand(), QString("\"/opt/parcelora/parcelora\" --tray"));
    EXPECT_EQ(readFile(folder + "/registry/HKEY_CURRENT_USER/Software/Microsoft/Windows/"
                                "CurrentVersion/Run/.values"),
              "Parcelora\tREG_SZ\t\"/opt/parcelora/parcelora\" --tray\n");
    EXPECT_EQ(readFile(folder + "/autostart/parcelora.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Parcelora\n"
              "Exec=/opt/parcelora/parcelora --tray\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");

    ASSERT_TRUE(entry.disable());
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_FALSE(fs::exists(folder + "/autostart/parcelora.desktop"));
    EXPECT_TRUE(entry.disable());
}

TEST_F(BootEntryTest, OnlyARunValueWithTextCountsAsEnabled)
{
    ASSERT_TRUE(entry.enable("/opt/parcelora/parcelora", {"--tray"}));
    // Removed by hand, the autostart entry notwithstanding.
    ASSERT_TRUE(
        registry.removeValue(RegistryStore::Hive::CurrentUser, BootEntry::RunKey, "Parcelora"));
    EXPECT_FALSE(entry.isEnabled());

    ASSERT_TRUE(
        registry.writeString(RegistryStore::Hive::CurrentUser, BootEntry::RunKey, "parcelora", ""));
    EXPECT_FALSE(entry.isEnabled());
    ASSERT_TRUE(registry.writeString(RegistryStore::Hive::CurrentUser, BootEntry::RunKey,
                                     "PARCELORA", "x"));
    EXPECT_TRUE(entry.isEnabled());
}

TEST_F(BootEntryTest, FollowsTheEnvironmentByDefault)
{
    BootEntry fromEnvironment("Parcelora", "parcelora.desktop");
    ASSERT_TRUE(fromEnvironment.enable("/p/parcelora", {"--tray"}));
    EXPECT_TRUE(
        fs::exists(std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/parcelora.desktop"));
    EXPECT_TRUE(RegistryStore()
                    .readString(RegistryStore::Hive::CurrentUser, BootEntry::RunKey, "Parcelora")
                    .has_value());
    EXPECT_TRUE(fs::exists(std::string(std::getenv("PARCELORA_REGISTRY_ROOT"))));
    ASSERT_TRUE(fromEnvironment.disable());
}

struct ExecCase
{
    const char* name;
    QString program;
    QStringList arguments;
    QString exec;
};

class DesktopExecQuoting : public ::testing::TestWithParam<ExecCase>
{
};

TEST_P(DesktopExecQuoting, QuotesWhatTheDesktopWouldInterpret)
{
    EXPECT_EQ(BootEntry::desktopExec(GetParam().program, GetParam().arguments).toStdString(),
              GetParam().exec.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopExecQuoting,
    ::testing::Values(
        ExecCase{
            "Plain", "/opt/parcelora/parcelora", {"--tray"}, "/opt/parcelora/parcelora --tray"},
        ExecCase{"Blank",
                 "/home/ana/My Apps/parcelora",
                 {"--tray"},
                 "\"/home/ana/My Apps/parcelora\" --tray"},
        ExecCase{"Dollar", "/home/ana/$HOME/parcelora", {}, "\"/home/ana/\\\\$HOME/parcelora\""},
        ExecCase{"Quote", "/a\"b/parcelora", {}, "\"/a\\\\\"b/parcelora\""},
        ExecCase{"Backslash", "/a\\b/parcelora", {}, "\"/a\\\\\\\\b/parcelora\""},
        ExecCase{"Percent", "/100%/parcelora", {"--tray"}, "/100%%/parcelora --tray"}),
    ParceloraTest::ByNameMember());
