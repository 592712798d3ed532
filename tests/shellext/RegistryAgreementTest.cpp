// The main program (platform/) and the extension (shellext/compat/) each carry
// their own code for the registry store of docs/registry-store.md. Here each
// reads what the other wrote, and both write the same values byte for byte,
// so that the two copies of the format cannot drift apart unnoticed.
#include "CaseNames.h"
#include "TestEnvironment.h"
#include "compat/RegistryKey.h"
#include "compat/RegistryValueFile.h"
#include "compat/ResultCodes.h"

#include <platform/RegistryStore.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using Platform::RegistryStore;
using ShellCompat::RegistryHive;
using ShellCompat::RegistryKey;
namespace ErrorCode = ShellCompat::ErrorCode;

namespace {

// Converts through the explicit byte count, so every byte of the table's UTF-8 text, including
// non-ASCII runs, reaches the main program's QString API.
QString q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The reverse of q, so the main program's results compare directly against the table's UTF-8
// bytes.
std::string s(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Every folder and file below root: its permissions, and a file's bytes.
std::map<std::string, std::string> treeOf(const std::string& root)
{
    std::map<std::string, std::string> tree;
    // Visits folders as well as files, so an extra or missing empty folder on one side also makes
    // the trees differ.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The permission bits are part of each entry's facts, so two sides that write the same
        // bytes but different modes, such as 0700 and 0755, still disagree.
        std::string facts = std::to_string(static_cast<int>(entry.status().permissions()));
        if (entry.is_regular_file())
            facts += " " + readFile(entry.path().string());
        // Keyed by the path relative to root, so two stores under different roots compare equal
        // when their contents match.
        tree[fs::relative(entry.path(), root).string()] = facts;
    }
    return tree;
}

// One table row: a single value that one side writes and the other reads back, or that both write
// for the byte comparison.
struct StoredValue
{
    // Becomes the test case name through ByNameMember, so it must stay a valid test name and
    // unique in the table.
    const char* name;
    // Chooses the classes-root hive instead of the current-user hive, on both sides.
    bool classesRoot;
    // Backslash-separated parts, as both APIs take them; escaping into folder names is left to the
    // code under test.
    std::string keyPath;
    // Empty names the key's default value, as in the DefaultValue row.
    std::string valueName;
    // A REG_DWORD value when dword is set, else a REG_SZ value with text.
    std::string text;
    // For a dword row, text holds the decimal spelling of number, because both sides also read a
    // dword back as that string (DwordLargest: 4294967295 and "4294967295").
    bool dword;
    std::uint32_t number;
};

// Each row aims at one rule of the format: escapes in names, data and key parts, text already
// shaped like an escape that must come back unchanged, blanks at the ends, non-ASCII text, empty
// data and the dword limits. Several rows share one key, which matters where all rows go into one
// store.
const StoredValue Values[] = {
    {"DataPath", false, "SOFTWARE\\Tolquin\\Parcelora", "datapath",
     "/home/ana/.local/share/Tolquin/Parcelora/devinfo", false, 0},
    {"DefaultValue", true, "CLSID\\{6A9DFB8F-AA45}\\InprocServer32", "",
     "/opt/parcelora/lib/libzuvo_context_handler.so", false, 0},
    {"EscapedNameAndData", false, "SOFTWARE\\Tolquin\\Parcelora", "we\\ird\tname",
     "line1\nline2\r\ttab\\end\\", false, 0},
    {"EscapeLookalikes", false, "SOFTWARE\\Tolquin\\Parcelora", "\\t", "%2F \\n kept", false, 0},
    {"BlanksKept", false, "SOFTWARE\\Tolquin\\Parcelora", " padded ", "  two  ", false, 0},
    {"EscapedKeyParts", false, "100%\\a/b\\.values\\..hidden\\tab\there\\line\nfeed", "v", "x",
     false, 0},
    {"Hangul", false, "SOFTWARE\\한글 키", "이름", "日本語 é", false, 0},
    {"EmptyText", false, "SOFTWARE\\Tolquin\\Parcelora", "empty", "", false, 0},
    {"DwordZero", false, "SOFTWARE\\Tolquin\\Parcelora", "RunCount", "0", true, 0},
    {"DwordLargest", false, "SOFTWARE\\Tolquin\\Parcelora", "Count", "4294967295", true,
     4294967295u},
};

class RegistryAgreementTest : public ::testing::Test
{
protected:
    // The extension finds its store only through this variable, while store is given root
    // directly; setting it here points both sides at the same folder. Members are initialised
    // before this body runs, so root is ready.
    RegistryAgreementTest() { ::setenv("PARCELORA_REGISTRY_ROOT", root.c_str(), 1); }

    // The two sides have separate hive enums; these map one row flag onto each.
    static RegistryStore::Hive mainHive(bool classesRoot)
    {
        return classesRoot ? RegistryStore::Hive::ClassesRoot : RegistryStore::Hive::CurrentUser;
    }
    static RegistryHive extensionHive(bool classesRoot)
    {
        return classesRoot ? RegistryHive::ClassesRoot : RegistryHive::CurrentUser;
    }

    // An ASSERT failure inside a void helper only leaves the helper, so callers keep running after
    // a failed write and report the later mismatch too.
    void writeWithMain(const StoredValue& v)
    {
        const auto hive = mainHive(v.classesRoot);
        ASSERT_TRUE(v.dword ? store.writeDword(hive, q(v.keyPath), q(v.valueName), v.number)
                            : store.writeString(hive, q(v.keyPath), q(v.valueName), q(v.text)));
    }

    void writeWithExtension(const StoredValue& v)
    {
        RegistryKey key;
        // create opens the key or makes its folders, ending with key open for the writes below.
        ASSERT_EQ(RegistryKey::create(extensionHive(v.classesRoot), v.keyPath, key),
                  ErrorCode::Success);
        ASSERT_EQ(v.dword ? key.setDword(v.valueName, v.number)
                          : key.setString(v.valueName, v.text),
                  ErrorCode::Success);
    }

    // Declared before store so it is initialised first; store is built from it.
    const std::string root = TestEnvironment::makeTempDir("registry");
    RegistryStore store{q(root)};
};

class RegistryValueAgreement : public RegistryAgreementTest,
                               public ::testing::WithParamInterface<StoredValue>
{
};

// Only the main program writes and only the extension reads, so each row checks the main program's
// escaping against the extension's decoding.
TEST_P(RegistryValueAgreement, TheExtensionReadsWhatTheMainProgramWrote)
{
    const StoredValue& v = GetParam();
    writeWithMain(v);

    RegistryKey key;
    ASSERT_EQ(RegistryKey::open(extensionHive(v.classesRoot), v.keyPath, key), ErrorCode::Success);
    std::string data;
    std::string type;
    // queryValue returns every type as text and reports the type through the optional pointer.
    ASSERT_EQ(key.queryValue(v.valueName, data, &type), ErrorCode::Success);
    EXPECT_EQ(data, v.text);
    EXPECT_EQ(type, v.dword ? RegistryKey::TypeDword : RegistryKey::TypeString);
}

TEST_P(RegistryValueAgreement, TheMainProgramReadsWhatTheExtensionWrote)
{
    const StoredValue& v = GetParam();
    writeWithExtension(v);

    const auto hive = mainHive(v.classesRoot);
    // Only the one name just written is expected, spelled exactly as written.
    ASSERT_TRUE(store.keyExists(hive, q(v.keyPath)));
    EXPECT_EQ(store.valueNames(hive, q(v.keyPath)), QStringList{q(v.valueName)});
    const auto text =
        store.readString(hive, q(v.keyPath), q(v.valueName), RegistryStore::NameMatch::Exact);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(s(*text), v.text);
    // A dword row is checked twice: once as its decimal text, once as a number.
    if (v.dword) {
        EXPECT_EQ(store.readDword(hive, q(v.keyPath), q(v.valueName)), v.number);
    }
}

// ByNameMember names each case after its row's name member instead of its index.
INSTANTIATE_TEST_SUITE_P(Table, RegistryValueAgreement, ::testing::ValuesIn(Values),
                         ParceloraTest::ByNameMember());

// The strongest check that the copies agree: the same writes give the same
// folders and the same bytes.
TEST_F(RegistryAgreementTest, BothSidesWriteTheSameBytes)
{
    // Everything is written with the main program first, then that tree is moved aside, so the
    // extension starts from an absent root at the same path and must create every folder itself.
    for (const StoredValue& v : Values)
        writeWithMain(v);
    const std::string mainRoot = root + "-main";
    fs::rename(root, mainRoot);

    for (const StoredValue& v : Values)
        writeWithExtension(v);

    // Relative paths, modes and bytes must all match, including the order of lines in each key's
    // value file.
    EXPECT_EQ(treeOf(root), treeOf(mainRoot));
}

// Names compare without case on both sides, each keeps the spelling it found,
// and the order of first writes holds whoever writes next.
TEST_F(RegistryAgreementTest, TurnsAlternateOnOneKey)
{
    const QString appKey = QStringLiteral("SOFTWARE\\Tolquin\\Parcelora");
    ASSERT_TRUE(store.writeString(RegistryStore::Hive::CurrentUser, appKey, "DataPath", "/first"));

    RegistryKey key;
    // The path differs from the main program's only in case, yet it opens the folder that was
    // already written.
    ASSERT_EQ(RegistryKey::open(RegistryHive::CurrentUser, "software\\TOLQUIN\\parcelora", key),
              ErrorCode::Success);
    // Overwrites DataPath: the name matches without case, and the spelling first written is kept,
    // as the list at the end shows.
    ASSERT_EQ(key.setString("DATAPATH", "/second"), ErrorCode::Success);
    ASSERT_EQ(key.setString("ExePath", "/opt/parcelora/parcelora"), ErrorCode::Success);

    // Changes ExePath to a dword while keeping the extension's spelling and its second place in
    // the file.
    ASSERT_TRUE(store.writeDword(RegistryStore::Hive::CurrentUser, "Software\\tolquin\\PARCELORA",
                                 "exepath", 7));
    ASSERT_TRUE(store.writeString(RegistryStore::Hive::CurrentUser, appKey, "Last", "z"));

    // The order is that of first writes, whichever side wrote them later.
    EXPECT_EQ(store.valueNames(RegistryStore::Hive::CurrentUser, appKey),
              (QStringList{"DataPath", "ExePath", "Last"}));
    EXPECT_EQ(store.readString(RegistryStore::Hive::CurrentUser, appKey, "datapath"),
              QString("/second"));
    std::vector<ShellCompat::RegistryValueFile::Value> lines;
    // The raw file is read through the extension's folder, so the type stored on disk is checked
    // and not only what either API reports.
    ASSERT_EQ(ShellCompat::RegistryValueFile::read(key.folder(), lines), ErrorCode::Success);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].name, "ExePath");
    EXPECT_EQ(lines[1].type, RegistryKey::TypeDword);
    EXPECT_EQ(lines[1].data, "7");

    // What one side deletes is gone for the other.
    ASSERT_EQ(key.deleteValue("last"), ErrorCode::Success);
    EXPECT_FALSE(store.readString(RegistryStore::Hive::CurrentUser, appKey, "Last").has_value());
    // Removing an ancestor, spelled in another case, takes the whole subtree with it, so the
    // extension can no longer open the key.
    ASSERT_TRUE(store.removeKey(RegistryStore::Hive::CurrentUser, "software\\tolquin"));
    RegistryKey gone;
    EXPECT_EQ(RegistryKey::open(RegistryHive::CurrentUser, "SOFTWARE\\Tolquin\\Parcelora", gone),
              ErrorCode::FileNotFound);
}

} // namespace
