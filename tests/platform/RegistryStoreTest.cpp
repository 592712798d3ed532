/*
 * Tests RegistryStore, which maps registry hives and backslash-separated key paths onto a folder
 * tree under a root. Each key part becomes a folder whose name is escaped as needed, and each key
 * keeps its values in a .values file of tab-separated name, type and data lines, with escapes
 * inside the fields. The fixture gives each test an empty root. The tests check the layout and
 * modes, round trips, hand-written and malformed files, refused paths, ASCII-only case folding and
 * atomic replacement. They also check removal and how the default root is chosen from the
 * environment.
 */
#include <platform/RegistryStore.h>

#include "CaseNames.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;
using Platform::RegistryStore;
using Hive = Platform::RegistryStore::Hive;

namespace {

const QString AppKey = QStringLiteral("SOFTWARE\\Tolquin\\Parcelora");

class RegistryStoreTest : public ::testing::Test
{
protected:
    std::string root = TestEnvironment::makeTempDir("registry");
    RegistryStore store{QString::fromStdString(root)};

    // The folder where AppKey's values land: the hive becomes a HKEY_CURRENT_USER folder and each
    // backslash becomes a folder level.
    std::string appFolder() const { return root + "/HKEY_CURRENT_USER/SOFTWARE/Tolquin/Parcelora"; }
};

mode_t modeOf(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The inode changes only when the file is replaced by a new one, not when it is rewritten in
// place.
ino_t inodeOf(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(RegistryStoreTest, WritesTheDocumentedLayoutOwnerOnly)
{
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "datapath",
                                  "/home/ana/.local/share/Tolquin/Parcelora/devinfo"));
    // The largest 32-bit unsigned value, written as plain decimal text.
    ASSERT_TRUE(store.writeDword(Hive::CurrentUser, AppKey, "Count", 4294967295u));
    // An empty value name is the key's default value, so its line starts with a tab.
    ASSERT_TRUE(store.writeString(Hive::ClassesRoot, "CLSID\\{abc}\\InprocServer32", "",
                                  "/opt/parcelora/lib/libzuvo_context_handler.so"));

    EXPECT_EQ(readFile(appFolder() + "/.values"),
              "datapath\tREG_SZ\t/home/ana/.local/share/Tolquin/Parcelora/devinfo\n"
              "Count\tREG_DWORD\t4294967295\n");
    EXPECT_EQ(readFile(root + "/HKEY_CLASSES_ROOT/CLSID/{abc}/InprocServer32/.values"),
              "\tREG_SZ\t/opt/parcelora/lib/libzuvo_context_handler.so\n");

    // Every folder the store creates, the root included, gets 0700, and the values file gets 0600.
    for (const std::string& folder :
         {root, root + "/HKEY_CURRENT_USER", root + "/HKEY_CURRENT_USER/SOFTWARE", appFolder()})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(modeOf(appFolder() + "/.values"), 0600u);
}

TEST_F(RegistryStoreTest, ReadsBackWhatItWrote)
{
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "exepath", "/opt/parcelora"));
    ASSERT_TRUE(store.writeDword(Hive::CurrentUser, AppKey, "Flags", 7));
    // A null QString is stored and read back as an empty string, not as a missing value.
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "ironUUID", QString()));

    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "exepath"), QString("/opt/parcelora"));
    EXPECT_EQ(store.readDword(Hive::CurrentUser, AppKey, "Flags"), 7u);
    // A DWORD reads as a string in its decimal text, but a string value never reads as a DWORD.
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "Flags"), QString("7"));
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "ironUUID"), QString(""));
    EXPECT_EQ(store.readDword(Hive::CurrentUser, AppKey, "exepath"), std::nullopt);
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "missing"), std::nullopt);
    EXPECT_EQ(store.readString(Hive::CurrentUser, "SOFTWARE\\Other", "exepath"), std::nullopt);
    EXPECT_EQ(store.valueNames(Hive::CurrentUser, AppKey),
              QStringList({"exepath", "Flags", "ironUUID"}));

    // A second write replaces the value in place; the order stays.
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "EXEPATH", "/usr/bin"));
    EXPECT_EQ(readFile(appFolder() + "/.values"),
              "exepath\tREG_SZ\t/usr/bin\nFlags\tREG_DWORD\t7\nironUUID\tREG_SZ\t\n");
}

TEST_F(RegistryStoreTest, ReadsAHandWrittenFile)
{
    fs::create_directories(appFolder());
    writeFile(appFolder() + "/.values",
              "datapath\tREG_SZ\t/data/devinfo\n"
              "not a value line\n"
              "\n"
              "tabbed\\tname\tREG_SZ\tC:\\\\Program Files\\nline two\\rend\n"
              "two\tfields\n"
              "Limit\tREG_DWORD\t42\n"
              "Future\tREG_BINARY\t00ff\n"
              "Odd\tREG_SZ\tkeeps \\q as it is\n"
              "\tREG_SZ\tdefault value\n"
              "last\tREG_SZ\tno final line feed");

    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "datapath"), QString("/data/devinfo"));
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "tabbed\tname"),
              QString("C:\\Program Files\nline two\rend"));
    EXPECT_EQ(store.readDword(Hive::CurrentUser, AppKey, "limit"), 42u);
    // An unknown type is not returned as a string, yet the rewrite below keeps it.
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "Future"), std::nullopt);
    // An unknown escape is kept as a backslash and the letter.
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "Odd"), QString("keeps \\q as it is"));
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, ""), QString("default value"));
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "last"), QString("no final line feed"));
    // A line with only two fields is skipped, the same as a line with none.
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "two"), std::nullopt);

    // The next write drops the malformed lines and keeps every other one
    // (unknown types included) in its place, written in canonical escapes.
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "added", "x"));
    // The lone backslash before q is now written doubled, and the last line gains its line feed.
    EXPECT_EQ(readFile(appFolder() + "/.values"),
              "datapath\tREG_SZ\t/data/devinfo\n"
              "tabbed\\tname\tREG_SZ\tC:\\\\Program Files\\nline two\\rend\n"
              "Limit\tREG_DWORD\t42\n"
              "Future\tREG_BINARY\t00ff\n"
              "Odd\tREG_SZ\tkeeps \\\\q as it is\n"
              "\tREG_SZ\tdefault value\n"
              "last\tREG_SZ\tno final line feed\n"
              "added\tREG_SZ\tx\n");
}

struct KeyPartCase
{
    const char* name;
    std::string part;
    std::string folder;
};

class RegistryKeyEscaping : public RegistryStoreTest,
                            public ::testing::WithParamInterface<KeyPartCase>
{
};

// Checks both directions of the folder-name escape, then that a real write creates exactly that
// one folder and finds it again.
TEST_P(RegistryKeyEscaping, NamesTheFolderAndFindsItAgain)
{
    const KeyPartCase& c = GetParam();
    const QString part = QString::fromUtf8(c.part.c_str());
    EXPECT_EQ(RegistryStore::escapeKeyPart(part.toUtf8()).toStdString(), c.folder);
    EXPECT_EQ(RegistryStore::unescapeKeyPart(QByteArray::fromStdString(c.folder)), part.toUtf8());

    ASSERT_TRUE(store.writeString(Hive::CurrentUser, "Keys\\" + part, "v", "1"));
    EXPECT_TRUE(fs::is_directory(root + "/HKEY_CURRENT_USER/Keys/" + c.folder));
    EXPECT_EQ(entriesOf(root + "/HKEY_CURRENT_USER/Keys"), std::vector<std::string>{c.folder});
    EXPECT_EQ(store.readString(Hive::CurrentUser, "Keys\\" + part, "v"), QString("1"));
}

// %, / and control bytes become %XX in upper-case hex. Only a leading dot is escaped, so
// "..hidden" becomes "%2E.hidden" and no part can be named ".values" or be a dot folder. Inner and
// trailing dots, braces and non-ASCII UTF-8 stay as they are.
INSTANTIATE_TEST_SUITE_P(Table, RegistryKeyEscaping,
                         ::testing::Values(KeyPartCase{"Plain", "Parcelora", "Parcelora"},
                                           KeyPartCase{"Percent", "100%", "100%25"},
                                           KeyPartCase{"Slash", "a/b", "a%2Fb"},
                                           KeyPartCase{"Tab", "tab\there", "tab%09here"},
                                           KeyPartCase{"ControlBytes", "line\nfeed\x1f",
                                                       "line%0Afeed%1F"},
                                           KeyPartCase{"ValuesFileName", ".values", "%2Evalues"},
                                           KeyPartCase{"LeadingDots", "..hidden", "%2E.hidden"},
                                           KeyPartCase{"InnerAndTrailingDots", "a.b.", "a.b."},
                                           KeyPartCase{"Braces", "{6F1A-22}", "{6F1A-22}"},
                                           KeyPartCase{"Hangul", "한글 키", "한글 키"}),
                         ParceloraTest::ByNameMember());

struct FieldCase
{
    std::string plain;
    std::string written;
};

class RegistryFieldEscaping : public RegistryStoreTest,
                              public ::testing::WithParamInterface<FieldCase>
{
};

TEST_P(RegistryFieldEscaping, WritesTheEscapesAndReadsThemBack)
{
    const FieldCase& c = GetParam();
    const QString plain = QString::fromStdString(c.plain);
    EXPECT_EQ(RegistryStore::escapeField(plain.toUtf8()).toStdString(), c.written);

    // The same text is used as both name and data, so the file line is the escaped text twice
    // around "REG_SZ".
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, plain, plain));
    EXPECT_EQ(readFile(appFolder() + "/.values"), c.written + "\tREG_SZ\t" + c.written + "\n");
    // Exact matching shows that the name read back equals the original byte for byte.
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, plain, RegistryStore::NameMatch::Exact),
              plain);
}

// Backslashes double, and tab, CR and LF become \t, \r and \n. A real backslash before t becomes
// \\t, so it is not read back as a tab. Percent sequences are not field escapes and stay as
// written.
INSTANTIATE_TEST_SUITE_P(Table, RegistryFieldEscaping,
                         ::testing::Values(FieldCase{"plain", "plain"},
                                           FieldCase{"C:\\dir\\", "C:\\\\dir\\\\"},
                                           FieldCase{"a\tb", "a\\tb"},
                                           FieldCase{"one\ntwo\r\n", "one\\ntwo\\r\\n"},
                                           FieldCase{"\\t literal", "\\\\t literal"},
                                           FieldCase{"%2F stays", "%2F stays"}),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             // These rows have no name field, so the test name is built from the
                             // plain text.
                             return ParceloraTest::caseName(info.param.plain);
                         });

TEST_F(RegistryStoreTest, RefusesKeyPathsThatAreNotKeyNames)
{
    // Refused: an empty path, an empty part (doubled, leading or trailing backslash), and "." or
    // ".." as a part.
    for (const QString& path :
         {QString(""), QString("a\\\\b"), QString("\\a"), QString("a\\"), QString("."),
          QString(".."), QString("a\\..\\..\\..\\escape"), QString("a\\.")}) {
        EXPECT_FALSE(store.writeString(Hive::CurrentUser, path, "v", "1")) << path.toStdString();
        EXPECT_FALSE(store.removeKey(Hive::CurrentUser, path)) << path.toStdString();
        EXPECT_EQ(store.readString(Hive::CurrentUser, path, "v"), std::nullopt);
    }
    // Nothing was created, not even inside the root.
    EXPECT_FALSE(fs::exists(root + "/HKEY_CURRENT_USER"));
    // The ".." path would climb three levels up to a sibling of the root.
    EXPECT_FALSE(fs::exists(fs::path(root).parent_path() / "escape"));
}

TEST_F(RegistryStoreTest, LooksUpKeysAndValueNamesIgnoringAsciiCase)
{
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "DataPath", "/x"));
    ASSERT_TRUE(store.writeString(Hive::CurrentUser,
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Parcelora",
                                  "\"/opt/parcelora/parcelora\" --tray"));

    // The Run key went into the existing SOFTWARE folder.
    EXPECT_EQ(entriesOf(root + "/HKEY_CURRENT_USER"), std::vector<std::string>{"SOFTWARE"});
    // "Software" matched the existing "SOFTWARE" folder, which keeps its first spelling.
    EXPECT_EQ(entriesOf(root + "/HKEY_CURRENT_USER/SOFTWARE"),
              (std::vector<std::string>{"Microsoft", "Tolquin"}));

    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, "software\\TOLQUIN\\parcelora"));
    EXPECT_EQ(store.readString(Hive::CurrentUser, "software\\tolquin\\PARCELORA", "datapath"),
              QString("/x"));
    // Exact matching turns folding off for value names only; the key path still matched.
    EXPECT_EQ(
        store.readString(Hive::CurrentUser, AppKey, "datapath", RegistryStore::NameMatch::Exact),
        std::nullopt);
    EXPECT_EQ(
        store.readString(Hive::CurrentUser, AppKey, "DataPath", RegistryStore::NameMatch::Exact),
        QString("/x"));

    // Only ASCII letters fold.
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, "Keys\\É", "Ä", "upper"));
    // É and é are different, because folding does not apply to them.
    EXPECT_EQ(store.readString(Hive::CurrentUser, "Keys\\é", "Ä"), std::nullopt);
    EXPECT_EQ(store.readString(Hive::CurrentUser, "Keys\\É", "ä"), std::nullopt);
    // "KEYS" still finds "Keys", because ASCII letters fold.
    EXPECT_EQ(store.readString(Hive::CurrentUser, "KEYS\\É", "Ä"), QString("upper"));
}

TEST_F(RegistryStoreTest, HiveFoldersAreFoundInAnyCase)
{
    fs::create_directories(root + "/hkey_current_user/software/tolquin/parcelora");
    writeFile(root + "/hkey_current_user/software/tolquin/parcelora/.values",
              "exepath\tREG_SZ\t/opt/p\n");
    EXPECT_EQ(store.readString(Hive::CurrentUser, AppKey, "exepath"), QString("/opt/p"));
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "datapath", "/d"));
    // The lower-case hive folder is reused, and no second hive folder appears.
    EXPECT_EQ(entriesOf(root), std::vector<std::string>{"hkey_current_user"});
}

TEST_F(RegistryStoreTest, ReplacesTheValuesFileAtomically)
{
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "a", "1"));
    const std::string values = appFolder() + "/.values";
    const ino_t before = inodeOf(values);
    // A temporary file left by a writer that died is not read as values.
    writeFile(appFolder() + "/.values.1.dead.tmp", "stale\tREG_SZ\tx\n");

    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "b", "2"));
    // A new inode shows the file was replaced by another one, not rewritten.
    EXPECT_NE(inodeOf(values), before);
    EXPECT_EQ(store.valueNames(Hive::CurrentUser, AppKey), QStringList({"a", "b"}));
    // The stale temporary file is neither read nor cleaned up.
    EXPECT_EQ(entriesOf(appFolder()), (std::vector<std::string>{".values", ".values.1.dead.tmp"}));
    EXPECT_EQ(modeOf(values), 0600u);

    // A reader running beside a writer sees one whole version or the other.
    const std::string small = "big\tREG_SZ\tsmall\n";
    const std::string large = "big\tREG_SZ\t" + std::string(200000, 'x') + "\n";
    std::atomic<bool> done{false};
    // The writer switches between a 200000-character value and "small" 200 times while this thread
    // keeps reading.
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            store.writeString(Hive::CurrentUser, "Atomic", "big",
                              i % 2 ? QString("small") : QString(200000, 'x'));
        done = true;
    });
    const std::string atomicValues = root + "/HKEY_CURRENT_USER/Atomic/.values";
    int torn = 0;
    while (!done) {
        if (!fs::exists(atomicValues))
            continue;
        const std::string seen = readFile(atomicValues);
        // Any content other than one of the two whole versions counts as a torn read.
        if (seen != small && seen != large)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    // No temporary file is left behind after the writes.
    EXPECT_EQ(entriesOf(root + "/HKEY_CURRENT_USER/Atomic"), std::vector<std::string>{".values"});
}

TEST_F(RegistryStoreTest, RemovesValuesAndKeyTrees)
{
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "a", "1"));
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey, "b", "2"));
    ASSERT_TRUE(store.writeString(Hive::CurrentUser, AppKey + "\\Sub\\Deeper", "c", "3"));

    // "A" removes "a" by case folding.
    EXPECT_TRUE(store.removeValue(Hive::CurrentUser, AppKey, "A"));
    EXPECT_EQ(readFile(appFolder() + "/.values"), "b\tREG_SZ\t2\n");
    EXPECT_TRUE(store.removeValue(Hive::CurrentUser, AppKey, "b", RegistryStore::NameMatch::Exact));
    // Removing the last value leaves an empty .values file rather than deleting it.
    EXPECT_EQ(readFile(appFolder() + "/.values"), "");
    // Removing a value that is missing, or one in a key that is missing, still reports success.
    EXPECT_TRUE(store.removeValue(Hive::CurrentUser, AppKey, "never there"));
    EXPECT_TRUE(store.removeValue(Hive::CurrentUser, "No\\Such\\Key", "x"));

    // Removes the whole subtree, Sub\Deeper included, and keeps the parent folder.
    EXPECT_TRUE(store.removeKey(Hive::CurrentUser, "software\\tolquin"));
    EXPECT_FALSE(fs::exists(root + "/HKEY_CURRENT_USER/SOFTWARE/Tolquin"));
    EXPECT_TRUE(fs::exists(root + "/HKEY_CURRENT_USER/SOFTWARE"));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, AppKey));
    EXPECT_TRUE(store.removeKey(Hive::CurrentUser, "software\\tolquin"));
}

TEST(RegistryStoreRoot, FollowsTheEnvironment)
{
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    // Saved so that the values can be restored after the loop for later tests.
    const std::string saved[] = {env("PARCELORA_REGISTRY_ROOT"), env("XDG_CONFIG_HOME"),
                                 env("HOME")};
    struct Case
    {
        const char* explicitRoot;
        const char* configHome;
        const char* home;
        const char* expected;
    };
    // A non-empty PARCELORA_REGISTRY_ROOT wins. Otherwise a non-empty XDG_CONFIG_HOME plus
    // "/parcelora/registry" is used, and failing that HOME plus "/.config/parcelora/registry". An
    // empty variable counts as unset.
    for (const Case& c :
         {Case{"/r/explicit", "/r/config", "/r/home", "/r/explicit"},
          Case{"", "/r/config", "/r/home", "/r/config/parcelora/registry"},
          Case{nullptr, "/r/config", "/r/home", "/r/config/parcelora/registry"},
          Case{nullptr, "", "/r/home", "/r/home/.config/parcelora/registry"},
          Case{nullptr, nullptr, "/r/home", "/r/home/.config/parcelora/registry"}}) {
        const auto set = [](const char* name, const char* value) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        };
        set("PARCELORA_REGISTRY_ROOT", c.explicitRoot);
        set("XDG_CONFIG_HOME", c.configHome);
        set("HOME", c.home);
        EXPECT_EQ(RegistryStore::defaultRoot().toStdString(), c.expected);
        // A store built without a root uses the same default.
        EXPECT_EQ(RegistryStore().root().toStdString(), c.expected);
    }
    ::setenv("PARCELORA_REGISTRY_ROOT", saved[0].c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", saved[1].c_str(), 1);
    ::setenv("HOME", saved[2].c_str(), 1);
}
