// The extension's side of the registry store, held against the on-disk format
// of docs/registry-store.md.
#include "TestEnvironment.h"
#include "compat/RegistryKey.h"
#include "compat/RegistryPath.h"
#include "compat/RegistryValueFile.h"
#include "compat/ResultCodes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace ShellCompat;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;

namespace {

// SetUp gives every test a fresh root through the environment; RegistryPath reads the variable at
// each call, as RootComesFromTheEnvironment shows by changing it between calls.
class RegistryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestEnvironment::makeTempDir("store");
        ::setenv("PARCELORA_REGISTRY_ROOT", m_root.c_str(), 1);
    }

    std::string userKey(const std::string& relative) const
    {
        // The folder a key should end up in, with "/" in place of the key separators.
        return m_root + "/HKEY_CURRENT_USER/" + relative;
    }

    static mode_t modeOf(const std::string& path)
    {
        struct stat info;
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file
        // type; 0 for a path that cannot be stat-ed makes the compare fail.
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    std::string m_root;
};

TEST_F(RegistryStoreTest, RootComesFromTheEnvironment)
{
    struct Case
    {
        const char* registryRoot;
        const char* xdgConfig;
        const char* home;
        const char* root;
    };
    // The rows trace the order of precedence: PARCELORA_REGISTRY_ROOT as given, else
    // XDG_CONFIG_HOME plus "/parcelora/registry", else HOME plus "/.config/parcelora/registry".
    // Rows two and four show that an empty variable counts as unset.
    const Case cases[] = {
        {"/r", "/x", "/h", "/r"},
        {"", "/x", "/h", "/x/parcelora/registry"},
        {nullptr, "/x", "/h", "/x/parcelora/registry"},
        {nullptr, "", "/h", "/h/.config/parcelora/registry"},
        {nullptr, nullptr, "/h", "/h/.config/parcelora/registry"},
    };
    std::string savedHome = std::getenv("HOME");
    std::string savedConfig = std::getenv("XDG_CONFIG_HOME");
    // A null value unsets the variable, so unset and empty can be told apart in the table.
    auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    // PARCELORA_REGISTRY_ROOT is left changed after the loop; the next test's SetUp sets it again.
    for (const Case& c : cases) {
        set("PARCELORA_REGISTRY_ROOT", c.registryRoot);
        set("XDG_CONFIG_HOME", c.xdgConfig);
        set("HOME", c.home);
        EXPECT_EQ(RegistryPath::root(), c.root);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST_F(RegistryStoreTest, KeyPartsAreEscapedIntoFolderNames)
{
    struct Case
    {
        std::string part;
        std::string folder;
    };
    // "/" and "%" become %XX in upper-case hex, and so do control bytes (tab gives %09, 0x1F gives
    // %1F). Only a leading dot is encoded, so no part can become "." or ".." or hide as a dot
    // file; "..x" gives "%2E.x" while "a.b." stays. Braces and non-ASCII bytes pass unchanged.
    const std::vector<Case> cases = {
        {"Parcelora", "Parcelora"},
        {"a/b", "a%2Fb"},
        {"100%", "100%25"},
        {".hidden", "%2Ehidden"},
        {"a.b.", "a.b."},
        {"..x", "%2E.x"},
        {std::string("tab\tand\x1f", 8), "tab%09and%1F"},
        {"{6A9DFB8F-AA45}", "{6A9DFB8F-AA45}"},
        {"\xED\x95\x9C", "\xED\x95\x9C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(RegistryPath::escape(c.part), c.folder);
        // Each folder name must also decode back to its part, and create must make exactly that
        // folder.
        EXPECT_EQ(RegistryPath::unescape(c.folder), c.part);
        RegistryKey key;
        ASSERT_EQ(RegistryKey::create(RegistryHive::CurrentUser, "Escapes\\" + c.part, key),
                  ErrorCode::Success);
        EXPECT_EQ(key.folder(), userKey("Escapes/" + c.folder));
        EXPECT_TRUE(fs::is_directory(key.folder()));
    }
}

TEST_F(RegistryStoreTest, InvalidKeyNamesAreRefused)
{
    // Refused: an empty path, an empty part (doubled, leading or trailing backslash) and a part
    // that is "." or "..".
    for (const char* path : {"", "a\\\\b", "a\\.\\b", "..", "a\\..", "a\\", "\\a"}) {
        SCOPED_TRACE(path);
        RegistryKey key;
        EXPECT_EQ(RegistryKey::create(RegistryHive::CurrentUser, path, key),
                  ErrorCode::InvalidParameter);
        EXPECT_FALSE(key.isOpen());
    }
    // No refused call leaves a partly created folder behind.
    EXPECT_FALSE(fs::exists(userKey("a")));
}

TEST_F(RegistryStoreTest, ValuesAreEscapedLinesInWriteOrder)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(RegistryHive::CurrentUser, "SOFTWARE\\Tolquin\\Parcelora", key),
              ErrorCode::Success);
    ASSERT_EQ(key.setString("datapath", "/home/ana/data"), ErrorCode::Success);
    ASSERT_EQ(key.setString("we\\ird\tname", "line1\nline2\r\ttab\\end"), ErrorCode::Success);
    ASSERT_EQ(key.setDword("Count", 4294967295u), ErrorCode::Success);
    ASSERT_EQ(key.setString("", "default"), ErrorCode::Success);
    // A differently cased name overwrites the first line in place; the spelling "datapath" and its
    // first position stay.
    ASSERT_EQ(key.setString("DATAPATH", "/moved"), ErrorCode::Success);

    const std::string file = userKey("SOFTWARE/Tolquin/Parcelora/.values");
    // One line per value: name, type and data separated by tabs, then a line feed. Backslash, tab,
    // line feed and carriage return are escaped as \\, \t, \n and \r in both name and data. A
    // dword is stored as decimal text, and the default value's empty name leaves the line starting
    // with a tab.
    EXPECT_EQ(readFile(file), "datapath\tREG_SZ\t/moved\n"
                              "we\\\\ird\\tname\tREG_SZ\tline1\\nline2\\r\\ttab\\\\end\n"
                              "Count\tREG_DWORD\t4294967295\n"
                              "\tREG_SZ\tdefault\n");

    std::string data;
    std::string type;
    // Lookup ignores case, here in a name that also contains escaped characters.
    ASSERT_EQ(key.queryValue("We\\IRD\tName", data, &type), ErrorCode::Success);
    EXPECT_EQ(data, "line1\nline2\r\ttab\\end");
    EXPECT_EQ(type, "REG_SZ");
    ASSERT_EQ(key.queryValue("count", data, &type), ErrorCode::Success);
    EXPECT_EQ(data, "4294967295");
    EXPECT_EQ(type, "REG_DWORD");
    EXPECT_EQ(key.queryValue("missing", data), ErrorCode::FileNotFound);

    // Both the first folder made and the key's own folder get 0700, and the value file gets 0600.
    EXPECT_EQ(modeOf(userKey("SOFTWARE")), 0700u);
    EXPECT_EQ(modeOf(userKey("SOFTWARE/Tolquin/Parcelora")), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(RegistryStoreTest, ReadsWhatTheOtherSideWrote)
{
    // Another spelling of the key, escapes, a line without its three fields, a
    // last line without line feed.
    fs::create_directories(userKey("software/TOLQUIN/parcelora"));
    // On disk: "broken line" has no tab, the "too" line has four fields, and "back\slash \q" holds
    // backslashes that start no known escape. The last line lacks its line feed.
    writeFile(userKey("software/TOLQUIN/parcelora/.values"),
              "broken line\n"
              "exepath\tREG_SZ\t/opt/parcelora/parcelora\n"
              "too\tmany\tfields\there\n"
              "odd\tREG_SZ\tback\\slash \\q kept\n"
              "DataPath\tREG_SZ\t/data");

    RegistryKey key;
    // The folder on disk is spelled in another case, yet open finds it.
    ASSERT_EQ(RegistryKey::open(RegistryHive::CurrentUser, "SOFTWARE\\Tolquin\\Parcelora", key),
              ErrorCode::Success);
    std::string data;
    ASSERT_EQ(key.queryValue("datapath", data), ErrorCode::Success);
    EXPECT_EQ(data, "/data");
    ASSERT_EQ(key.queryValue("odd", data), ErrorCode::Success);
    // A backslash that starts no known escape is kept as a literal character.
    EXPECT_EQ(data, "back\\slash \\q kept");
    // A line with more than three fields is not read as a value.
    EXPECT_EQ(key.queryValue("too", data), ErrorCode::FileNotFound);

    // The next write drops the malformed lines and keeps the order.
    ASSERT_EQ(key.setString("ironUUID", "abc"), ErrorCode::Success);
    // The rewrite keeps the folder's spelling and the order of the lines it read. It escapes the
    // literal backslashes, which are now doubled on disk, and appends the new value.
    EXPECT_EQ(readFile(userKey("software/TOLQUIN/parcelora/.values")),
              "exepath\tREG_SZ\t/opt/parcelora/parcelora\n"
              "odd\tREG_SZ\tback\\\\slash \\\\q kept\n"
              "DataPath\tREG_SZ\t/data\n"
              "ironUUID\tREG_SZ\tabc\n");
}

TEST_F(RegistryStoreTest, WritesReplaceTheFileAtomically)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(RegistryHive::ClassesRoot, "CLSID\\{X}", key),
              ErrorCode::Success);
    ASSERT_EQ(key.setString("", "first"), ErrorCode::Success);
    const std::string file = m_root + "/HKEY_CLASSES_ROOT/CLSID/{X}/.values";
    const std::string reader = m_root + "/reader-view";
    // A second name for the first file: it sees the old bytes afterwards only if the write
    // replaced the file rather than changing it in place. The link stays under m_root, on the same
    // file system.
    ASSERT_EQ(::link(file.c_str(), reader.c_str()), 0);

    ASSERT_EQ(key.setString("", "second"), ErrorCode::Success);

    // A reader holding the old file still sees it whole; the name now leads
    // to a new file.
    EXPECT_EQ(readFile(reader), "\tREG_SZ\tfirst\n");
    EXPECT_EQ(readFile(file), "\tREG_SZ\tsecond\n");
    // No temporary file is left beside ".values" after the replace.
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_EQ(entry.path().filename(), ".values");
}

TEST_F(RegistryStoreTest, DeletesValuesAndKeyTrees)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(RegistryHive::ClassesRoot, "A\\B\\C", key), ErrorCode::Success);
    ASSERT_EQ(key.setString("one", "1"), ErrorCode::Success);
    ASSERT_EQ(key.setString("two", "2"), ErrorCode::Success);
    // Deletion matches without case; a second delete of the same value reports FileNotFound.
    ASSERT_EQ(key.deleteValue("ONE"), ErrorCode::Success);
    EXPECT_EQ(key.deleteValue("one"), ErrorCode::FileNotFound);
    EXPECT_EQ(readFile(key.folder() + "/.values"), "two\tREG_SZ\t2\n");

    // The path's case differs from the folders; B and everything below it go, and the parent A
    // stays.
    EXPECT_EQ(RegistryKey::deleteTree(RegistryHive::ClassesRoot, "a\\b"), ErrorCode::Success);
    EXPECT_FALSE(fs::exists(m_root + "/HKEY_CLASSES_ROOT/A/B"));
    EXPECT_TRUE(fs::exists(m_root + "/HKEY_CLASSES_ROOT/A"));
    EXPECT_EQ(RegistryKey::deleteTree(RegistryHive::ClassesRoot, "A\\B"), ErrorCode::FileNotFound);
    RegistryKey gone;
    EXPECT_EQ(RegistryKey::open(RegistryHive::ClassesRoot, "A\\B\\C", gone),
              ErrorCode::FileNotFound);
}

} // namespace
