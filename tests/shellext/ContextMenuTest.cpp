// The extension as a file manager drives it: selection, menu, pick, and the
// command line that reaches the stand-in for the main program.
#include "ChildProcess.h"
#include "ExtensionHost.h"
#include "IcoBuilder.h"
#include "ShellTestSupport.h"
#include "TestDataObject.h"
#include "TestEnvironment.h"
#include "compat/ClassObject.h"
#include "compat/Menu.h"
#include "compat/TextConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace ShellCompat;
using namespace ShellExtTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The command id of the extension's first item. showMenu offers ids 100 to 199, so offsets are ids
// minus this value.
constexpr std::uint32_t FirstId = 100;

// Writes count lines of the form "<prefix><i>,<prefix> <i>" with CR LF endings. For example, ("r",
// 2) gives "r0,r 0\r\nr1,r 1\r\n", and each name keeps its trailing CR.
std::string deviceLines(const std::string& prefix, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + "," + prefix + " " + std::to_string(i) + "\r\n";
    return text;
}

// A host menu with the file manager's own items around the insertion point.
std::unique_ptr<Menu> hostMenu()
{
    // Item 1 "Open" and item 2 "Copy" surround insertion position 1.
    auto menu = createPopupMenu();
    for (std::uint32_t id : {1u, 2u}) {
        MenuItemInfo info;
        info.id = id;
        info.text = id == 1 ? u"Open" : u"Copy";
        insertMenuItem(menu.get(), id, std::move(info));
    }
    return menu;
}

// The plain form: a small numeric verb is read as the item's offset from the first command id.
InvokeCommandInfo byOffset(std::uint32_t offset)
{
    InvokeCommandInfo info;
    info.verb = offset;
    return info;
}

class ContextMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary root holding a file-based registry, a data folder with
        // enable.ini set to "1", and a records folder.
        m_root = TestEnvironment::makeTempDir("menu");
        m_registry = m_root + "/registry";
        ::setenv("PARCELORA_REGISTRY_ROOT", m_registry.c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        m_dataPath = m_root + "/devinfo";
        fs::create_directories(m_dataPath);
        writeCache("enable.ini", "1");
        m_records = m_root + "/records";
        fs::create_directories(m_records);
        ::setenv("PARCELORA_ARGV_RECORD_DIR", m_records.c_str(), 1);
        fs::create_directories(m_root + "/app");
        m_exe = m_root + "/app/parcelora";
        // The configured program is a symlink to the argument recorder, so each start leaves one
        // record. The symlink path itself arrives as the first argument.
        fs::create_symlink(ARGV_RECORDER_PATH, m_exe);
        setSettings({{"datapath", m_dataPath}, {"exepath", m_exe}});
    }

    void setSettings(const std::vector<std::pair<std::string, std::string>>& values)
    {
        // The extension reads its settings from these per-user values.
        writeRawValues(m_registry, "HKEY_CURRENT_USER", "SOFTWARE/Tolquin/Parcelora", values);
    }

    void writeCache(const std::string& name, const std::string& content)
    {
        writeFile(m_dataPath + "/" + name, content);
    }

    void writeIcon(const std::string& path, std::uint32_t argb)
    {
        // A valid icon file holding one 16 x 16 image filled with a single colour.
        writeBytes(path, buildIco({solidImage(16, 16, argb)}));
    }

    // A new extension object initialised with the paths.
    ComPtr<ShellExtInit> extensionFor(const std::vector<std::string>& paths)
    {
        ComPtr<ShellExtInit> extension = m_host.createExtension();
        auto data = TestDataObject::create(paths);
        // EXPECT rather than ASSERT, so a failed Initialize still returns the object and the test
        // goes on.
        EXPECT_EQ(extension->Initialize(nullptr, data.get(), nullptr), ResultOk);
        return extension;
    }

    struct Shown
    {
        ComPtr<ShellExtInit> extension;
        ComPtr<ContextMenu> contextMenu;
        std::unique_ptr<Menu> menu;
        // Starts as a failure, so a Shown whose query never ran does not look like success.
        HResult result = ResultFail;
    };

    // Right-click on the paths: the extension's items go to position 1.
    Shown showMenu(const std::vector<std::string>& paths = {"/home/ana/a.txt"},
                   std::uint32_t flags = 0)
    {
        Shown shown;
        shown.extension = extensionFor(paths);
        shown.contextMenu = ExtensionHost::contextMenuOf(shown.extension.get());
        shown.menu = hostMenu();
        // The result counts the command ids used. The share item alone gives 1.
        shown.result =
            shown.contextMenu->QueryContextMenu(shown.menu.get(), 1, FirstId, FirstId + 99, flags);
        return shown;
    }

    // The names of the recent-device items of a menu built from this
    // "recent.ini" alone.
    std::vector<std::string> recentNames(const std::string& recentIni)
    {
        writeCache("recent.ini", recentIni);
        // Removing more.ini keeps submenu items out of the range the loop below reads as devices.
        fs::remove(m_dataPath + "/more.ini");
        Shown shown = showMenu();
        std::vector<std::string> names;
        // Host item, separator, share item, devices..., separator, host item.
        for (std::size_t i = 3; i + 2 < shown.menu->count(); ++i)
            names.push_back(toUtf8(shown.menu->item(i).text));
        return names;
    }

    void clearRecords()
    {
        // Empties the records folder so the next pick's record is the only one.
        for (const auto& entry : fs::directory_iterator(m_records))
            fs::remove(entry.path());
    }

    // The one command line the pick started.
    std::vector<std::string> launchedArgs()
    {
        // Waits for the recorder's finished file. Anything other than exactly one record fails the
        // test.
        auto records = waitForRecords(m_records, 1);
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? std::vector<std::string>{} : records.front();
    }

    ExtensionHost m_host;
    std::string m_root;
    std::string m_registry;
    std::string m_dataPath;
    std::string m_records;
    std::string m_exe;
};

TEST_F(ContextMenuTest, BuildsShareItemRecentDevicesAndMoreSubmenu)
{
    writeIcon(m_exe + ".ico", 0xFF3366CC);
    writeCache("recent.ini", "phone-1,Ana's phone\r\ntab-2,Tablet\r\n");
    writeIcon(m_dataPath + "/phone-1.ico", 0xFF00FF00);
    writeCache("more.ini", "pc-3,Desk, upstairs\r\nlaptop-4,Laptop\r\n");
    writeIcon(m_dataPath + "/laptop-4.ico", 0xFF0000FF);

    Shown shown = showMenu();

    // Six ids: share 100, recent 101 and 102, the submenu devices 103 and 104, then the More item
    // 105, which is numbered last.
    EXPECT_EQ(shown.result, 6);
    // Only items with a readable icon get an image. Inside the submenu, the device with an icon
    // reports check mark images instead of a bitmap.
    EXPECT_THAT(describeMenu(*shown.menu),
                ElementsAre("[1] Open", "---", "[100] Share with Parcelora +bitmap",
                            "[101] Ana's phone\r +bitmap", "[102] Tablet\r", "[105] More.. >",
                            "  [103] Desk, upstairs\r", "  [104] Laptop\r +checkmarks", "---",
                            "[2] Copy"));
}

TEST_F(ContextMenuTest, ListsAreCappedAtFiveRecentAndTwentyMoreDevices)
{
    struct Case
    {
        int recent;
        int more;
        HResult commandIds;
    };
    // Traces: {7, 25} is share 1 + recent capped at 5 + more capped at 20 + the More item 1 = 27.
    // {7, 0} has no More item, so 6. {0, 0} is the share item alone. {5, 1} is 1 + 5 + 1 + 1 = 8.
    for (const Case& c :
         {Case{7, 25, 27}, Case{7, 0, 6}, Case{0, 25, 22}, Case{0, 0, 1}, Case{5, 1, 8}}) {
        SCOPED_TRACE(std::to_string(c.recent) + " recent, " + std::to_string(c.more) + " more");
        writeCache("recent.ini", deviceLines("r", c.recent));
        writeCache("more.ini", deviceLines("m", c.more));
        Shown shown = showMenu();
        EXPECT_EQ(shown.result, c.commandIds);
        // Ids run without gaps from the first one; the "More.." item comes last.
        std::vector<std::uint32_t> ids;
        // Recurses into submenus so that the device ids under More are counted too.
        std::function<void(const Menu&)> collect = [&](const Menu& menu) {
            for (std::size_t i = 0; i < menu.count(); ++i) {
                const MenuItem& item = menu.item(i);
                if (item.kind == MenuItemKind::String && item.id >= FirstId)
                    ids.push_back(item.id);
                if (item.submenu)
                    collect(*item.submenu);
            }
        };
        collect(*shown.menu);
        std::sort(ids.begin(), ids.end());
        // Together with the sorted ids, this shows that n ids end at FirstId + n - 1.
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(c.commandIds));
        EXPECT_EQ(ids.back(), FirstId + static_cast<std::uint32_t>(c.commandIds) - 1);
    }
}

TEST_F(ContextMenuTest, ReadsDeviceListsLineByLine)
{
    // Boundary values: ids are accepted up to 49 units and names up to 127 units.
    const std::string id49(49, 'x');
    const std::string id50(50, 'x');
    const std::string name127(127, 'n');
    const std::string name128(128, 'n');
    struct Case
    {
        const char* what;
        std::string content;
        std::vector<std::string> names;
    };
    // A bad line ends the list instead of being skipped. A zero byte also ends the text. A file of
    // 3999 bytes is read, but one of 4 + 3996 = 4000 bytes yields no devices at all.
    const std::vector<Case> cases = {
        {"CR LF stays part of the name", "a,Alpha\r\nb,Beta\r\n", {"Alpha\r", "Beta\r"}},
        {"empty lines vanish", "a,Alpha\n\n\nb,Beta", {"Alpha", "Beta"}},
        {"leading commas are skipped", ",,a,Alpha\n", {"Alpha"}},
        {"name keeps its commas", "a,Name, with, commas\n", {"Name, with, commas"}},
        {"a line without comma ends the list", "a,Alpha\nnocomma\nb,Beta\n", {"Alpha"}},
        {"an empty name ends the list", "a,Alpha\nb,\nc,Gamma\n", {"Alpha"}},
        {"49-unit id", id49 + ",Long id\n", {"Long id"}},
        {"50-unit id ends the list", "a,Alpha\n" + id50 + ",Too long\nb,Beta\n", {"Alpha"}},
        {"127-unit name", "a," + name127 + "\n", {name127}},
        {"128-unit name ends the list", "a," + name128 + "\n", {}},
        {"UTF-8 names", "a,Caf\xC3\xA9 \xED\x95\x9C\n", {"Caf\xC3\xA9 \xED\x95\x9C"}},
        {"undecodable bytes become U+FFFD", "a,Caf\xE9\n", {"Caf\xEF\xBF\xBD"}},
        {"text ends at a zero byte", std::string("a,Alpha\0b,Beta\n", 15), {"Alpha"}},
        {"3999 bytes are read", "a,A\n" + std::string(3995, '\n'), {"A"}},
        {"4000 bytes are not", "a,A\n" + std::string(3996, '\n'), {}},
        {"an empty file has no devices", "", {}},
        {"blank in the id ends the list", "a,Alpha\nb c,Blank\n", {"Alpha"}},
        {"tab in the id", "b\tc,Tab\n", {}},
        {"double quote in the id", "b\"c,Quote\n", {}},
        {"single quote in the id", "b'c,Quote\n", {}},
        {"list separator in the id", "b|c,Pipe\n", {}},
        {"path separator in the id", "../up,Parent\n", {}},
        {"backslash in the id", "..\\up,Parent\n", {}},
        {"hand-over separator in the id", "b>>c,Arrow\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(recentNames(c.content), ElementsAreArray(c.names));
    }
}

TEST_F(ContextMenuTest, DeviceListsAreUtf8WhateverTheHostsLocale)
{
    // The lists are UTF-8 by contract, not in the locale's encoding: a file
    // manager running under a locale without UTF-8 reads the same names.
    for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
        SCOPED_TRACE(locale);
        ::setenv("LC_ALL", locale, 1);
        ::setlocale(LC_ALL, "");
        EXPECT_THAT(recentNames("a,Caf\xC3\xA9 \xED\x95\x9C\r\nb,\xE6\x97\xA5\xE6\x9C\xAC\r\n"),
                    ElementsAre("Caf\xC3\xA9 \xED\x95\x9C\r", "\xE6\x97\xA5\xE6\x9C\xAC\r"));
        // What a writer in a Latin-1 locale would have left is not taken for
        // other letters.
        EXPECT_THAT(recentNames("a,Caf\xE9\r\n"), ElementsAre("Caf\xEF\xBF\xBD\r"));
    }
    ::setlocale(LC_ALL, "C");
}

TEST_F(ContextMenuTest, OffersNothingWhileTheMenuIsSwitchedOff)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"no datapath value",
         [&] {
             setSettings({{"exepath", m_exe}});
         }},
        {"datapath too long for the value buffer",
         [&] {
             // A path of 1 + 511 = 512 bytes.
             setSettings({{"datapath", "/" + std::string(511, 'd')}, {"exepath", m_exe}});
         }},
        {"no enable.ini", [&] { fs::remove(m_dataPath + "/enable.ini"); }},
        {"enable.ini says 0", [&] { writeCache("enable.ini", "0"); }},
        {"empty enable.ini", [&] { writeCache("enable.ini", ""); }},
        {"enable.ini of 100 bytes", [&] { writeCache("enable.ini", "1" + std::string(99, ' ')); }},
        {"enable.ini is a folder",
         [&] {
             fs::remove(m_dataPath + "/enable.ini");
             fs::create_directory(m_dataPath + "/enable.ini");
         }},
        {"enable.ini is a FIFO nobody writes",
         [&] {
             fs::remove(m_dataPath + "/enable.ini");
             // Nobody ever opens the FIFO for writing, so this case only finishes if the extension
             // does not wait on it.
             ASSERT_EQ(::mkfifo((m_dataPath + "/enable.ini").c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again for each case to make a new root and restore the settings and
        // enable.ini that the previous case changed.
        SetUp();
        writeCache("recent.ini", deviceLines("r", 2));
        c.arrange();
        Shown shown = showMenu();
        EXPECT_EQ(shown.result, ResultOk);
        // Only the host's own two items remain: no separators and no share item.
        EXPECT_EQ(shown.menu->count(), 2u);
    }

    SCOPED_TRACE("a 99-byte enable.ini starting with 1 is on");
    SetUp();
    writeCache("enable.ini", "1" + std::string(98, ' '));
    // The new root has no recent.ini, so the share item alone gives 1.
    EXPECT_EQ(showMenu().result, 1);
}

TEST_F(ContextMenuTest, DefaultOnlyAndVerbsOnlyRequestsGetNoItems)
{
    writeCache("recent.ini", deviceLines("r", 2));
    for (std::uint32_t flags : {MenuFlagDefaultOnly, MenuFlagVerbsOnly, 0x3u | 0x10u}) {
        SCOPED_TRACE(flags);
        Shown shown = showMenu({"/home/ana/a.txt"}, flags);
        EXPECT_EQ(shown.result, ResultOk);
        EXPECT_EQ(shown.menu->count(), 2u);
    }
    // 0x10 on its own still adds items: share plus two recent devices gives 3.
    EXPECT_EQ(showMenu({"/home/ana/a.txt"}, 0x10u).result, 3);
}

TEST_F(ContextMenuTest, OnlyTheSoleLiveModuleObjectAddsItems)
{
    writeCache("recent.ini", deviceLines("r", 1));
    {
        ComPtr<ShellExtInit> other = m_host.createExtension();
        // This object and the one showMenu creates make two live objects, so no items are added.
        EXPECT_EQ(showMenu().menu->count(), 2u) << "a second extension object is alive";
    }
    {
        ComPtr<ClassObject> factory;
        ASSERT_EQ(m_host.getClassObject(ExtensionClsid, IidClassObject, factory.out()), ResultOk);
        EXPECT_EQ(showMenu().menu->count(), 2u) << "a class object is alive";
        // The lock keeps the module in use even after the class object is released.
        ASSERT_EQ(factory->LockServer(true), ResultOk);
        factory.reset();
        EXPECT_EQ(showMenu().menu->count(), 2u) << "the module is locked";
        ComPtr<ClassObject> again;
        ASSERT_EQ(m_host.getClassObject(ExtensionClsid, IidClassObject, again.out()), ResultOk);
        // A fresh class object releases the lock. It is dropped at the end of the scope, so
        // afterwards only showMenu's object is alive.
        again->LockServer(false);
    }
    // Share plus one recent device gives 2.
    EXPECT_EQ(showMenu().result, 2);
}

TEST_F(ContextMenuTest, TextsFollowTheUsersLanguage)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* share;
        const char* more;
    };
    // LC_ALL comes before LC_MESSAGES, which comes before LANG. The C locale and languages without
    // texts fall back to English.
    const Case cases[] = {
        {"ko_KR.UTF-8", "", "", "Parcelora로 공유", "더 보기.."},
        {"ja_JP.UTF-8", "", "", "Parceloraで共有", "もっと見る.."},
        {"", "ja_JP", "ko_KR.UTF-8", "Parceloraで共有", "もっと見る.."},
        {"", "", "ko", "Parcelora로 공유", "더 보기.."},
        {"C.UTF-8", "", "ko_KR.UTF-8", "Share with Parcelora", "More.."},
        {"de_DE.UTF-8", "", "", "Share with Parcelora", "More.."},
    };
    writeCache("more.ini", deviceLines("m", 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "/" + c.lcMessages + "/" + c.lang);
        ::setenv("LC_ALL", c.lcAll, 1);
        ::setenv("LC_MESSAGES", c.lcMessages, 1);
        ::setenv("LANG", c.lang, 1);
        Shown shown = showMenu();
        // Two host items, two separators, the share item and the More item. There is no
        // recent.ini, so item 3 is More.
        ASSERT_EQ(shown.menu->count(), 6u);
        EXPECT_EQ(toUtf8(shown.menu->item(2).text), c.share);
        EXPECT_EQ(toUtf8(shown.menu->item(3).text), c.more);
    }
}

TEST_F(ContextMenuTest, MenuBitmapsAreIconsOverTheMenuColour)
{
    // Half-transparent red over the menu grey (240, 240, 240).
    writeIcon(m_exe + ".ico", 0x80FF0000);
    writeCache("recent.ini", "d1,One\n");
    writeBytes(m_dataPath + "/d1.ico", buildIco({solidImage(32, 32, 0xFF102030)}));

    Shown shown = showMenu();

    ASSERT_EQ(shown.menu->count(), 6u);
    const MenuItem& share = shown.menu->item(2);
    ASSERT_TRUE(share.bitmap);
    EXPECT_EQ(share.bitmap->width, 16);
    EXPECT_EQ(share.bitmap->height, 16);
    EXPECT_EQ(share.bitmap->pixel(0, 0), 0xFFF87878u);
    EXPECT_EQ(share.bitmap->pixel(15, 15), 0xFFF87878u);
    const MenuItem& device = shown.menu->item(3);
    // A solid icon scaled to 16 x 16 keeps its colour at any pixel.
    ASSERT_TRUE(device.bitmap) << "a 32 x 32 icon is scaled to the menu size";
    EXPECT_EQ(device.bitmap->pixel(7, 9), 0xFF102030u);
}

TEST_F(ContextMenuTest, ShareItemShowsTheIconTheBuildAndTheInstallationPutBesideTheProgram)
{
    // The program's own icon (our parcel drawing): corners transparent over
    // the menu grey, the accent colour left of the parcel.
    const auto expectProgramIcon = [this](const std::string& exePath) {
        setSettings({{"datapath", m_dataPath}, {"exepath", exePath}});
        Shown shown = showMenu();
        ASSERT_GE(shown.menu->count(), 3u);
        const MenuItem& share = shown.menu->item(2);
        ASSERT_TRUE(share.bitmap) << exePath;
        EXPECT_EQ(share.bitmap->pixel(0, 0), 0xFFF0F0F0u);
        EXPECT_EQ(share.bitmap->pixel(2, 8), 0xFFFF5D48u);
    };
    // The program in the build tree must already have its icon beside it.
    expectProgramIcon(TestEnvironment::binDir() + "/parcelora");

    const std::string prefix = TestEnvironment::makeTempDir("installed");
    // Installs only the program component into a fresh prefix, then checks that the icon was
    // installed beside the binary as well.
    const auto installed =
        ChildProcess::run(PARCELORA_CMAKE, {"--install", PARCELORA_BUILD_DIR, "--prefix", prefix,
                                            "--component", "program"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    ASSERT_TRUE(fs::is_regular_file(prefix + "/bin/parcelora"));
    expectProgramIcon(prefix + "/bin/parcelora");
}

TEST_F(ContextMenuTest, ItemsWithoutUsableIconsHaveNoBitmap)
{
    writeCache("recent.ini", "d1,One\nd2,Two\n");
    writeCache("d1.ico", "not an icon");
    // An icon named after the program but placed in the data folder is ignored. The share icon is
    // only looked up beside the program.
    writeCache(fs::path(m_exe).filename().string() + ".ico", "elsewhere");

    Shown shown = showMenu();

    EXPECT_THAT(describeMenu(*shown.menu),
                ElementsAre("[1] Open", "---", "[100] Share with Parcelora", "[101] One",
                            "[102] Two", "---", "[2] Copy"));
}

TEST_F(ContextMenuTest, PickingAnItemStartsTheMainProgramWithDeviceAndFiles)
{
    writeCache("recent.ini", "phone-1,Phone\n");
    writeCache("more.ini", "pc-3,Desk\nlaptop-4,Laptop\n");
    Shown shown = showMenu({"/home/ana/a.txt", "/home/ana/photos"});
    ASSERT_EQ(shown.result, 5);

    struct Case
    {
        std::uint32_t offset;
        const char* device;
    };
    // Offsets: 0 is share, 1 is the recent phone, 2 and 3 are the More devices, and 4 is the More
    // item. Both share and More start with device "*".
    for (const Case& c : {Case{0, "*"}, Case{1, "phone-1"}, Case{3, "laptop-4"}, Case{4, "*"}}) {
        SCOPED_TRACE(c.offset);
        clearRecords();
        InvokeCommandInfo info = byOffset(c.offset);
        ASSERT_EQ(shown.contextMenu->InvokeCommand(&info), ResultOk);
        // The selected paths reach the program joined by "|" in a single argument.
        EXPECT_THAT(launchedArgs(), ElementsAre(m_exe, "--device", c.device, "--files",
                                                "/home/ana/a.txt|/home/ana/photos"));
    }
}

TEST_F(ContextMenuTest, VerbsAndOffsetsThatDoNotNameAnItemFail)
{
    writeCache("recent.ini", "phone-1,Phone\n");
    Shown shown = showMenu();
    ASSERT_EQ(shown.result, 2);

    const char* ansiVerb = "open";
    const char16_t* sendFiles = u"sEnDfIlEs";
    const char16_t* otherVerb = u"SendFile";

    InvokeCommandInfo stringVerb;
    stringVerb.verb = reinterpret_cast<std::uintptr_t>(ansiVerb);
    // A string verb without the wide form is rejected as an invalid argument.
    EXPECT_EQ(shown.contextMenu->InvokeCommand(&stringVerb), ResultInvalidArgument);

    InvokeCommandInfo pastTheEnd = byOffset(2);
    // Only offsets 0 (share) and 1 (phone) exist.
    EXPECT_EQ(shown.contextMenu->InvokeCommand(&pastTheEnd), ResultFail);

    InvokeCommandInfoEx wrongVerb;
    wrongVerb.base.mask = InvokeMaskUnicode;
    wrongVerb.base.verb = 0;
    wrongVerb.verbW = reinterpret_cast<std::uintptr_t>(otherVerb);
    // An unknown wide verb fails even though the offset is valid.
    EXPECT_EQ(shown.contextMenu->InvokeCommand(&wrongVerb.base), ResultFail);

    InvokeCommandInfoEx verbPastTheEnd = wrongVerb;
    verbPastTheEnd.base.verb = 2;
    verbPastTheEnd.verbW = reinterpret_cast<std::uintptr_t>(sendFiles);
    // The matching wide verb does not rescue an offset that is past the end.
    EXPECT_EQ(shown.contextMenu->InvokeCommand(&verbPastTheEnd.base), ResultFail);

    EXPECT_EQ(shown.contextMenu->GetCommandString(0, 0, nullptr, nullptr, 0),
              ResultInvalidArgument);

    // None of the above started anything: the next start is the only one.
    InvokeCommandInfoEx byVerb = wrongVerb;
    byVerb.verbW = reinterpret_cast<std::uintptr_t>(sendFiles);
    // The wide verb matches regardless of case, and offset 0 then starts the share item.
    ASSERT_EQ(shown.contextMenu->InvokeCommand(&byVerb.base), ResultOk);
    EXPECT_THAT(launchedArgs(), ElementsAre(m_exe, "--device", "*", "--files", "/home/ana/a.txt"));

    // The extended form without its wide verb falls back to the offset.
    clearRecords();
    InvokeCommandInfoEx plainOffset;
    plainOffset.base.verb = 1;
    ASSERT_EQ(shown.contextMenu->InvokeCommand(&plainOffset.base), ResultOk);
    EXPECT_THAT(launchedArgs(),
                ElementsAre(m_exe, "--device", "phone-1", "--files", "/home/ana/a.txt"));
}

TEST_F(ContextMenuTest, WithoutProgramPathAPickStartsNothing)
{
    Shown shown = showMenu();
    ASSERT_EQ(shown.result, 1);
    // The program path is read at pick time. Without it, the pick still reports success but starts
    // nothing.
    setSettings({{"datapath", m_dataPath}});
    InvokeCommandInfo info = byOffset(0);
    EXPECT_EQ(shown.contextMenu->InvokeCommand(&info), ResultOk);

    setSettings({{"datapath", m_dataPath}, {"exepath", m_exe}});
    EXPECT_EQ(shown.contextMenu->InvokeCommand(&info), ResultOk);
    auto records = waitForRecords(m_records, 1);
    // Exactly one record shows that the first pick started nothing.
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(ContextMenuTest, PathsReachTheMainProgramWholeAsOneArgument)
{
    // Long paths, quotes, blanks, bytes that are not UTF-8, and the root must all arrive
    // unchanged.
    const std::string longName = "/home/ana/" + std::string(300, 'L') + ".txt";
    const std::string veryLong = "/srv/" + std::string(5000, 'V');
    const std::vector<std::string> paths = {
        "/home/ana/with blank and \"quotes\" and 'ticks'.txt",
        longName,
        veryLong,
        "/home/ana/bytes-\xFF\xFE-not-utf8",
        "/",
    };
    Shown shown = showMenu(paths);
    InvokeCommandInfo info = byOffset(0);
    ASSERT_EQ(shown.contextMenu->InvokeCommand(&info), ResultOk);

    std::string list;
    for (const std::string& path : paths)
        list += (list.empty() ? "" : "|") + path;
    EXPECT_THAT(launchedArgs(), ElementsAre(m_exe, "--device", "*", "--files", list));
}

TEST_F(ContextMenuTest, InitializeKeepsWhatEachSelectionAdds)
{
    ComPtr<ShellExtInit> extension = m_host.createExtension();

    // A null data object is rejected before any selection is read.
    EXPECT_EQ(extension->Initialize(nullptr, nullptr, nullptr), ResultInvalidArgument);

    struct Case
    {
        const char* what;
        std::vector<std::string> paths;
        TestDataObject::Kind kind;
        HResult result;
    };
    // A failing selection adds nothing and leaves earlier paths in place. A name containing "|"
    // rejects its whole selection, including "/c" in that case.
    const std::vector<Case> cases = {
        {"first selection", {"/a", "/b"}, TestDataObject::Kind::DropList, ResultOk},
        {"no file list offered", {"/x"}, TestDataObject::Kind::NoDropList, ResultFail},
        {"memory cannot be locked", {"/x"}, TestDataObject::Kind::DiscardedMemory, ResultFail},
        {"empty list", {}, TestDataObject::Kind::DropList, ResultFail},
        {"a name holding the list separator",
         {"/c", "/tmp/x|/home/ana/.ssh/id_rsa"},
         TestDataObject::Kind::DropList,
         ResultFail},
        {"second selection", {"/c"}, TestDataObject::Kind::DropList, ResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = TestDataObject::create(c.paths, c.kind);
        EXPECT_EQ(extension->Initialize(nullptr, data.get(), nullptr), c.result);
        // Even on failure the medium is released and its memory unlocked. Discarded memory was
        // never locked, so its lock count is skipped.
        EXPECT_EQ(data->outstandingMedia(), 0) << "the storage medium is released";
        if (c.kind != TestDataObject::Kind::DiscardedMemory) {
            EXPECT_EQ(data->lockCount(), 0);
        }
    }

    auto contextMenu = ExtensionHost::contextMenuOf(extension.get());
    auto menu = hostMenu();
    // No recent.ini exists, so only the share item is added.
    ASSERT_EQ(contextMenu->QueryContextMenu(menu.get(), 0, FirstId, FirstId + 9, 0), 1);
    InvokeCommandInfo info = byOffset(0);
    ASSERT_EQ(contextMenu->InvokeCommand(&info), ResultOk);
    // Paths from both successful selections accumulate in order.
    EXPECT_THAT(launchedArgs(), ElementsAre(m_exe, "--device", "*", "--files", "/a|/b|/c"));
}

TEST_F(ContextMenuTest, AMissingMenuFailsWithTheSystemError)
{
    ComPtr<ShellExtInit> extension = extensionFor({"/a"});
    auto contextMenu = ExtensionHost::contextMenuOf(extension.get());
    // A null menu yields this specific error code rather than the generic failure.
    EXPECT_EQ(contextMenu->QueryContextMenu(nullptr, 0, FirstId, FirstId + 9, 0),
              toResult(0x80070579u));
}

TEST_F(ContextMenuTest, LoadingTheModuleBringsNoQtIntoTheHost)
{
    // The maps list every file mapped into the process. The extension module must appear, and no
    // Qt 5 library may.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool loaded = false;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libQt5"), std::string::npos) << line;
        loaded = loaded || line.find("libzuvo_context_handler") != std::string::npos;
    }
    EXPECT_TRUE(loaded);
}

} // namespace
