// The names a download has given out: a set that must answer exactly like an
// ordinary one through growth, removals and names given out again. The paths
// of its files: a shared folder and the part below it read as the whole path.
#include "velkaro/transfer/FilePath.h"
#include "velkaro/transfer/NameSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using Velkaro::FilePath;
using Velkaro::NameSet;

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

} // namespace
