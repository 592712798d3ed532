// The names a download has given out: a set that must answer exactly like an
// ordinary one through growth, removals and names given out again. The paths
// of its files: a shared folder and the part below it read as the whole path.
// The names its files get in a real folder, where other entries, the user's
// files and other downloads' bytes take names first.
#include "TestEnvironment.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FilePath.h"
#include "velkaro/transfer/FolderListing.h"
#include "velkaro/transfer/NameSet.h"
#include "velkaro/transfer/ReceiveFolder.h"
#include "velkaro/transfer/ReceiveNames.h"
#include "velkaro/transfer/ReceiveNaming.h"
#include "velkaro/transfer/TemporaryRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using Velkaro::FilePath;
using Velkaro::FolderListing;
using Velkaro::NameSet;
using Velkaro::ReceiveFolder;
using Velkaro::ReceiveNames;
using Velkaro::ReceiveNaming;
using Velkaro::TemporaryRecords;
using FileState = Velkaro::TransferTask::FileState;

namespace {

TEST(GivenNames, AnswersLikeAPlainSetThroughGrowthAndRemovals)
{
    NameSet names;
    std::unordered_set<std::string> expected;
    std::mt19937 random(7);
    // Few distinct names, so that inserts meet existing names and erased
    // names come back; prefixes of one another and the empty name included.
    auto pick = [&random] {
        const unsigned n = random() % 3000;
        switch (n % 4) {
        case 0:
            return std::string();
        case 1:
            return "dir/sub/" + std::to_string(n);
        case 2:
            return "dir/sub/" + std::to_string(n) + ".parcelora";
        default:
            return std::string(n % 300, 'x') + std::to_string(n);
        }
    };
    for (int step = 0; step < 60000; ++step) {
        const std::string name = pick();
        // Mostly inserts at first, then mostly removals, so the table grows
        // and is later rebuilt over many removed entries.
        const bool insert = random() % 100 < (step < 30000 ? 75u : 25u);
        if (insert) {
            names.insert(name);
            expected.insert(name);
        } else {
            names.erase(name);
            expected.erase(name);
        }
        ASSERT_EQ(names.contains(name), insert) << step;
        ASSERT_EQ(names.size(), expected.size()) << step;
    }
    for (unsigned n = 0; n < 3000; ++n) {
        for (const std::string& name :
             {"dir/sub/" + std::to_string(n), "dir/sub/" + std::to_string(n) + ".parcelora",
              std::string(n % 300, 'x') + std::to_string(n), std::string("dir/sub/")})
            EXPECT_EQ(names.contains(name), expected.count(name) > 0) << name;
    }
    EXPECT_EQ(names.contains(""), expected.count("") > 0);
}

TEST(GivenNames, AnEmptySetHoldsNothing)
{
    NameSet names;
    EXPECT_FALSE(names.contains(""));
    EXPECT_FALSE(names.contains("a"));
    names.erase("a");
    EXPECT_EQ(names.size(), 0u);
    names.insert("a");
    names.erase("a");
    EXPECT_FALSE(names.contains("a"));
    names.insert("a");
    EXPECT_TRUE(names.contains("a"));
}

TEST(FilePaths, ReadAsTheWholePathWhateverTheyHold)
{
    struct Case
    {
        std::wstring folder;
        std::wstring below;
        std::wstring whole;
    };
    const Case cases[] = {
        {L"/in", L"a/b.txt", L"/in/a/b.txt"},
        {L"/in/", L"b.txt", L"/in/b.txt"},
        {L"", L"b.txt", L"b.txt"},
        {L"/", L"b", L"/b"},
        {L"/in", L"\u00e9t\u00e9/\u6587\u4ef6 \U0001f600.txt",
         L"/in/\u00e9t\u00e9/\u6587\u4ef6 \U0001f600.txt"},
        // What UTF-8 cannot hold is kept as it came.
        {L"/in", std::wstring(L"x") + wchar_t(0xD800) + L"y",
         std::wstring(L"/in/x") + wchar_t(0xD800) + L"y"},
        {L"/in", std::wstring(L"z") + wchar_t(0x110000),
         std::wstring(L"/in/z") + wchar_t(0x110000)},
    };
    for (const Case& c : cases) {
        FilePath path;
        path.assign(std::make_shared<const std::wstring>(c.folder), c.below);
        EXPECT_EQ(path.str(), c.whole);
        EXPECT_TRUE(path == c.whole);
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(FilePath::join(c.folder, c.below), c.whole);
        const std::wstring read = path;
        EXPECT_EQ(read, c.whole);
        FilePath whole;
        whole = c.whole;
        EXPECT_EQ(whole.str(), c.whole);
    }

    FilePath path;
    EXPECT_TRUE(path.empty());
    path = L"/elsewhere/f";
    EXPECT_EQ(path.str(), L"/elsewhere/f");
    path.assign(std::make_shared<const std::wstring>(L"/in"), L"g");
    EXPECT_EQ(path.str(), L"/in/g");
    path.clear();
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(path.str(), L"");
}

TEST(FilePaths, ManyFilesShareOneFolder)
{
    const auto folder = std::make_shared<const std::wstring>(L"/in");
    std::vector<FilePath> paths(3);
    for (std::size_t i = 0; i < paths.size(); ++i)
        paths[i].assign(folder, L"f" + std::to_wstring(i));
    EXPECT_EQ(folder.use_count(), 4);
    EXPECT_EQ(paths[2].str(), L"/in/f2");
    paths[0] = L"/other/f0";
    EXPECT_EQ(folder.use_count(), 3);
}

// A download folder holding what the user and other downloads put there
// ("x/" is a folder), and the naming of one download into it.
class NamingFolder
{
public:
    NamingFolder(const std::vector<std::string>& present, bool renameOnConflict)
        : m_path(ParceloraTest::TestEnvironment::makeTempDir("naming"))
    {
        for (const std::string& name : present)
            add(name);
        EXPECT_TRUE(m_folder.open(m_path));
        m_naming.setFolder(Velkaro::fromUtf8(m_path), renameOnConflict);
    }

    void add(const std::string& name)
    {
        if (name.back() == '/')
            std::filesystem::create_directories(m_path + "/" + name);
        else
            ParceloraTest::writeFile(m_path + "/" + name, "theirs");
    }
    const std::string& path() const { return m_path; }
    ReceiveNaming& naming() { return m_naming; }

    // The name the file has below the folder.
    std::wstring nameOf(const FileState& file) const
    {
        return Velkaro::fromUtf8(m_naming.relativeName(file.path));
    }

private:
    std::string m_path;
    ReceiveFolder m_folder;
    TemporaryRecords m_records;
    ReceiveNaming m_naming{m_folder, m_records};
};

// The names 0 .. last numbered, "stem(N).ext".
std::vector<std::string> numbered(const std::string& stem, const std::string& extension, int last)
{
    std::vector<std::string> names{stem + extension};
    for (int n = 1; n <= last; ++n)
        names.push_back(stem + "(" + std::to_string(n) + ")" + extension);
    return names;
}

TEST(ReceiveNaming, NamesEachFileByTheConflictRule)
{
    // Too long to take the temporary suffix: its temporary file is named by
    // a hash ("#" below stands for it).
    const std::wstring longName = std::wstring(250, L'a') + L".bin";
    const std::wstring longNumbered = std::wstring(248, L'a') + L"(1).bin";
    struct Case
    {
        const char* what;
        std::vector<std::string> present;
        bool renameOnConflict;
        std::vector<std::wstring> sent;
        // Empty: no name is free.
        std::vector<std::wstring> named;
    };
    const Case cases[] = {
        {"another entry's name",
         {},
         true,
         {L"a.txt", L"a.txt", L"a.txt"},
         {L"a.txt", L"a(1).txt", L"a(2).txt"}},
        {"another entry's name, overwriting",
         {},
         false,
         {L"a.txt", L"a.txt"},
         {L"a.txt", L"a(1).txt"}},
        {"the user's file", {"u.txt"}, true, {L"u.txt"}, {L"u(1).txt"}},
        {"the user's file, overwriting", {"u.txt"}, false, {L"u.txt"}, {L"u.txt"}},
        {"another download's bytes, overwriting",
         {"x.bin.parcelora"},
         false,
         {L"x.bin"},
         {L"x(1).bin"}},
        {"an entry's temporary name",
         {},
         true,
         {L"t.bin", L"t.bin.parcelora", L"u.bin.parcelora", L"u.bin"},
         {L"t.bin", L"t.bin(1).parcelora", L"u.bin.parcelora", L"u(1).bin"}},
        {"a hashed temporary name, given first",
         {},
         true,
         {longName, L"#.parcelora"},
         {longName, L"#(1).parcelora"}},
        {"a hashed temporary name, given later",
         {},
         true,
         {L"#.parcelora", longName},
         {L"#.parcelora", longNumbered}},
        {"a folder part that is a file",
         {"pkg"},
         true,
         {L"pkg/a.txt", L"pkg/b.txt"},
         {L"pkg(1)/a.txt", L"pkg(1)/b.txt"}},
        {"a folder part that is another entry's file",
         {"in/"},
         true,
         {L"doc", L"doc/a.txt", L"in/a.txt"},
         {L"doc", L"doc(1)/a.txt", L"in/a.txt"}},
        {"characters other systems refuse", {}, true, {L"a:b.txt"}, {L"a_b.txt"}},
        {"characters other systems refuse, overwriting", {}, false, {L"a:b.txt"}, {L"a:b.txt"}},
        {"the last numbered name free",
         numbered("r", ".pdf", 98),
         true,
         {L"r.pdf"},
         {L"r(99).pdf"}},
        {"every numbered name taken",
         numbered("r", ".pdf", 99),
         true,
         {L"r.pdf", L"s.pdf"},
         {L"", L"s.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamingFolder folder(c.present, c.renameOnConflict);
        const std::wstring hashed =
            ReceiveNames::temporaryPath(FilePath::join(Velkaro::fromUtf8(folder.path()), longName),
                                        FileState::Temporary::Hashed);
        const std::wstring hash = hashed.substr(hashed.rfind(L'/') + 1, 32);
        const auto withHash = [&hash](std::wstring name) {
            const std::size_t mark = name.find(L'#');
            return mark == std::wstring::npos ? name : name.replace(mark, 1, hash);
        };
        // Named in one pass over a listing of the folder, as an answer's
        // files are.
        FolderListing listing;
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            FileState file;
            file.name = withHash(c.sent[i]);
            const std::optional<std::wstring> name = folder.naming().resolveName(file.name);
            const bool named = name && folder.naming().assignPaths(file, *name, false, &listing);
            EXPECT_EQ(named ? folder.nameOf(file) : L"", withHash(c.named[i])) << i;
        }
    }
}

TEST(ReceiveNaming, AFileWhoseNameIsTakenMeanwhileTakesTheNextFreeNumberOfTheSendersName)
{
    NamingFolder folder({}, true);
    ReceiveNaming& naming = folder.naming();
    FileState same;
    FileState below;
    same.name = L"same.bin";
    below.name = L"top/pkg/f.bin";
    const std::vector<FileState*> files{&same, &below};
    for (FileState* file : files)
        ASSERT_TRUE(naming.assignPaths(*file, *naming.resolveName(file->name), false, nullptr));
    EXPECT_EQ(naming.claimant("other.bin.parcelora", files), nullptr);

    // Another download made the temporary file first, then the next one and
    // a file of the next number: a numbered name is never numbered again.
    folder.add("same.bin.parcelora");
    ASSERT_EQ(naming.claimant("same.bin.parcelora", files), &same);
    EXPECT_EQ(naming.renumber("same.bin.parcelora", same, false), "same(1).bin.parcelora");
    folder.add("same(1).bin.parcelora");
    folder.add("same(2).bin");
    ASSERT_EQ(naming.claimant("same(1).bin.parcelora", files), &same);
    EXPECT_EQ(naming.renumber("same(1).bin.parcelora", same, false), "same(3).bin.parcelora");
    EXPECT_EQ(folder.nameOf(same), L"same(3).bin");

    // A file appeared where a folder of the name goes: every file below it
    // takes the numbered folder, the folders above it stay.
    folder.add("top/");
    folder.add("top/pkg");
    ASSERT_EQ(naming.claimant("top/pkg/f.bin.parcelora", files), &below);
    EXPECT_EQ(naming.renumber("top/pkg/f.bin.parcelora", below, true),
              "top/pkg(1)/f.bin.parcelora");
    EXPECT_EQ(folder.nameOf(below), L"top/pkg(1)/f.bin");
    EXPECT_EQ(naming.resolveName(L"top/pkg/g.bin"), L"top/pkg(1)/g.bin");

    // Something appeared at the name as the whole file was to go there.
    folder.add("same(3).bin");
    EXPECT_EQ(naming.takeNumberedName(same), L"same(4).bin");
    EXPECT_TRUE(naming.isReserved(L"same(4).bin"));
}

} // namespace
