// The receive folder places a file only where the download made it and its
// name leads, also when the sub-folder it placed the last file into is
// removed, moved away or swapped for a link before the next file is placed
// there.
#include "TestEnvironment.h"

#include "velkaro/transfer/ReceiveFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

using ParceloraTest::readFile;
using ParceloraTest::TestEnvironment;
using ParceloraTest::writeFile;
using Velkaro::ReceiveFolder;

namespace fs = std::filesystem;

namespace {

// Every regular file below root, by its relative name, with its bytes.
std::map<std::string, std::string> contents(const std::string& root)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            found[fs::relative(entry.path(), root).string()] = readFile(entry.path().string());
    }
    return found;
}

// Makes name as the folder's download would, holding bytes.
bool make(ReceiveFolder& folder, const std::string& name, const std::string& bytes)
{
    const int fd = folder.create(name);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return written;
}

} // namespace

TEST(ReceiveFolderTest, AFileIsPlacedOnlyWhereItWasMadeWhateverBecameOfTheLastFolder)
{
    struct Row
    {
        const char* name;
        // Done to the folder between the first file's place and the second
        // file's; before the second file is made, or after.
        std::function<void(const std::string& inbox, const std::string& outside)> change;
        bool beforeMade;
        // Whether the second file is placed, and what the download folder
        // holds afterwards (no link followed).
        bool placed;
        std::map<std::string, std::string> inbox;
    };
    const Row rows[] = {
        {"the folder removed, and made anew by the next file",
         [](const std::string& inbox, const std::string&) { fs::remove_all(inbox + "/pkg"); },
         true,
         true,
         {{"pkg/b.bin", "second"}}},
        {"the folder moved away, and made anew by the next file",
         [](const std::string& inbox, const std::string&) {
             fs::rename(inbox + "/pkg", inbox + "/pkg.old");
         },
         true,
         true,
         {{"pkg.old/a.bin", "first"}, {"pkg/b.bin", "second"}}},
        {"the folder swapped for a link after the next file was made",
         [](const std::string& inbox, const std::string& outside) {
             fs::rename(inbox + "/pkg", inbox + "/pkg.moved");
             writeFile(outside + "/b.bin.parcelora", "not the download's");
             fs::create_directory_symlink(outside, inbox + "/pkg");
         },
         false,
         // Never placed through the link, nor beside it: the file stays as
         // it was made.
         false,
         {{"pkg.moved/a.bin", "first"}, {"pkg.moved/b.bin.parcelora", "second"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string work = TestEnvironment::makeTempDir("folder");
        const std::string inbox = work + "/inbox";
        const std::string outside = work + "/outside";
        fs::create_directories(inbox);
        fs::create_directories(outside);
        writeFile(outside + "/kept.bin", "not the download's");
        const auto outsideBefore = contents(outside);

        ReceiveFolder folder;
        ASSERT_TRUE(folder.open(inbox));
        ReceiveFolder::Facts held;
        ASSERT_TRUE(make(folder, "pkg/a.bin.parcelora", "first"));
        ASSERT_EQ(folder.place("pkg/a.bin.parcelora", "pkg/a.bin", 5, held, false), 0);

        if (row.beforeMade)
            row.change(inbox, outside);
        ASSERT_TRUE(make(folder, "pkg/b.bin.parcelora", "second"));
        if (!row.beforeMade)
            row.change(inbox, outside);
        const int placed = folder.place("pkg/b.bin.parcelora", "pkg/b.bin", 6, held, false);

        auto outsideNow = contents(outside);
        if (!row.beforeMade) {
            // The link's target is the folder's "pkg" now: what the decoy
            // holds and what else is there, as before.
            outsideNow.erase("b.bin.parcelora");
            EXPECT_EQ(readFile(outside + "/b.bin.parcelora"), "not the download's");
        }
        EXPECT_EQ(outsideNow, outsideBefore);
        EXPECT_EQ(placed == 0, row.placed) << placed;
        EXPECT_EQ(contents(inbox), row.inbox);
    }
}
