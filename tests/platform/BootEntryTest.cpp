/*
 * Tests BootEntry, which makes a program start at login in two ways: a Run value in a
 * RegistryStore and a desktop autostart file. The fixture points both at a fresh temporary folder.
 * isEnabled is judged from the autostart file alone. enable writes the file before the Run value,
 * and disable removes the file before the value, so a failure partway never leaves only a value
 * behind. A table at the end checks how desktopExec quotes the Exec line.
 */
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

// Members initialise in declaration order, and each one uses those above it, so entry must stay
// declared after registry and autostart.
class BootEntryTest : public ::testing::Test
{
protected:
    std::string folder = TestEnvironment::makeTempDir("boot");
    RegistryStore registry{QString::fromStdString(folder + "/registry")};
    QString autostart = QString::fromStdString(folder + "/autostart");
    BootEntry entry{"Parcelora", "parcelora.desktop", registry, autostart};

    // Reads the Run value straight from the store rather than through BootEntry, so the tests see
    // what was really written; nullopt means no value.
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
    // The Run value always quotes the program path. The Exec line below leaves this path bare,
    // because desktopExec quotes only paths that need it.
    EXPECT_EQ(runValue(), QString("\"/opt/parcelora/parcelora\" --tray"));
    EXPECT_EQ(entry.runCommand(), QString("\"/opt/parcelora/parcelora\" --tray"));
    // Shows the store layout: one folder per key part under a hive folder, and a .values file with
    // name, type and data separated by tabs.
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
    // A second disable, with nothing left to remove, still reports success.
    EXPECT_TRUE(entry.disable());
}

TEST_F(BootEntryTest, StateFollowsTheAutostartEntryThatStartsTheProgram)
{
    const std::string desktop = folder + "/autostart/parcelora.desktop";
    ASSERT_TRUE(entry.enable("/opt/parcelora/parcelora", {"--tray"}));
    // The Run value removed by hand: the entry still starts the program.
    ASSERT_TRUE(
        registry.removeValue(RegistryStore::Hive::CurrentUser, BootEntry::RunKey, "Parcelora"));
    // With only the desktop file left, the entry still counts as enabled.
    EXPECT_TRUE(entry.isEnabled());

    // The entry removed by hand: nothing starts it, whatever the value says.
    ASSERT_TRUE(entry.enable("/opt/parcelora/parcelora", {"--tray"}));
    fs::remove(desktop);
    EXPECT_TRUE(runValue().has_value());
    EXPECT_FALSE(entry.isEnabled());

    // Entries the desktop skips, and files that are no desktop entry.
    struct Case
    {
        const char* what;
        std::string content;
        bool enabled;
    };
    // Enabled only when the file has a [Desktop Entry] group that neither sets Hidden=true nor
    // switches autostart off; keys in other groups do not count.
    const std::vector<Case> cases = {
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=/p\n", true},
        {"switched off in the desktop's settings",
         "[Desktop Entry]\nExec=/p\nX-GNOME-Autostart-enabled=false\n", false},
        {"hidden", "[Desktop Entry]\nExec=/p\nHidden=true\n", false},
        {"hidden in another group only",
         "[Desktop Entry]\nExec=/p\n[Desktop Action x]\nHidden=true\n", true},
        {"no desktop entry group", "Exec=/p\n", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so no earlier case leaks into the next.
        ParceloraTest::writeFile(desktop, c.content);
        EXPECT_EQ(entry.isEnabled(), c.enabled) << c.what;
    }
}

TEST_F(BootEntryTest, TheRunValueIsWrittenOnlyOnceTheEntryIsInPlace)
{
    // A file where the autostart folder should be: the entry cannot be made.
    ParceloraTest::writeFile(folder + "/autostart", "in the way");
    // The autostart folder cannot be created, so enable fails before writing any Run value.
    EXPECT_FALSE(entry.enable("/opt/parcelora/parcelora", {"--tray"}));
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_FALSE(entry.isEnabled());

    // The other way round: an entry that cannot be removed keeps its value.
    fs::remove(folder + "/autostart");
    ASSERT_TRUE(entry.enable("/opt/parcelora/parcelora", {"--tray"}));
    const std::string desktop = folder + "/autostart/parcelora.desktop";
    fs::remove(desktop);
    // A non-empty folder now sits at the desktop file's path, so removing it fails; disable stops
    // there and keeps the value.
    fs::create_directories(desktop + "/not-empty");
    EXPECT_FALSE(entry.disable());
    EXPECT_TRUE(runValue().has_value());
    fs::remove_all(desktop);
    EXPECT_TRUE(entry.disable());
    EXPECT_EQ(runValue(), std::nullopt);
}

TEST_F(BootEntryTest, FollowsTheEnvironmentByDefault)
{
    // The default constructor takes its paths from the environment. Both variables read below must
    // be set, because their getenv results go straight into std::string.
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

// One table row: a test name, the program and its arguments, and the Exec text expected.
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

// A space makes the whole path double-quoted. Inside quotes, a $, a quote or a backslash gets a
// backslash in front, and that backslash is then doubled. For "$" the file text therefore holds
// two backslashes, shown as four in the C++ literal. A percent sign is doubled and needs no
// quotes.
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
