// The receive folder places a file only where the download made it and its
// name leads, also when the sub-folder it placed the last file into is
// removed, moved away or swapped for a link, or moved outside with a parent
// of its name swapped for a link that leads there, before the next file is
// placed there.
#include "TestEnvironment.h"

#include "velkaro/transfer/ReceiveFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
        // The sub-folder both files arrive in.
        std::string folder;
        // Done to the folder between the first file's place and the second
        // file's; before the second file is made, or after.
        std::function<void(const std::string& inbox, const std::string& outside)> change;
        bool beforeMade;
        // What the second file's place returns (a link in the way: the
        // system's word for it), and what the download folder and the
        // folder outside hold afterwards (no link followed).
        std::set<int> result;
        std::map<std::string, std::string> inbox;
        std::map<std::string, std::string> outside;
    };
    const std::set<int> linked = {ELOOP, ENOTDIR};
    const Row rows[] = {
        {"the folder removed, and made anew by the next file",
         "pkg",
         [](const std::string& inbox, const std::string&) { fs::remove_all(inbox + "/pkg"); },
         true,
         {0},
         {{"pkg/b.bin", "second"}},
         {}},
        {"the folder moved away, and made anew by the next file",
         "pkg",
         [](const std::string& inbox, const std::string&) {
             fs::rename(inbox + "/pkg", inbox + "/pkg.old");
         },
         true,
         {0},
         {{"pkg.old/a.bin", "first"}, {"pkg/b.bin", "second"}},
         {}},
        {"the folder swapped for a link after the next file was made",
         "pkg",
         [](const std::string& inbox, const std::string& outside) {
             fs::rename(inbox + "/pkg", inbox + "/pkg.moved");
             writeFile(outside + "/b.bin.parcelora", "not the download's");
             fs::create_directory_symlink(outside, inbox + "/pkg");
         },
         false,
         // Never placed through the link, nor beside it: the file stays as
         // it was made.
         linked,
         {{"pkg.moved/a.bin", "first"}, {"pkg.moved/b.bin.parcelora", "second"}},
         {{"b.bin.parcelora", "not the download's"}}},
        // The folder itself moved outside, and its parent swapped for a link
        // to where it went: its name leads to that very folder again.
        {"its parent swapped for a link to where the folder went",
         "top/pkg",
         [](const std::string& inbox, const std::string& outside) {
             fs::rename(inbox + "/top/pkg", outside + "/pkg");
             fs::remove(inbox + "/top");
             fs::create_directory_symlink(outside, inbox + "/top");
         },
         false,
         linked,
         {},
         {{"pkg/a.bin", "first"}, {"pkg/b.bin.parcelora", "second"}}},
        {"the parent two levels up swapped for a link to where the folder went",
         "top/mid/pkg",
         [](const std::string& inbox, const std::string& outside) {
             fs::create_directories(outside + "/top");
             fs::rename(inbox + "/top/mid", outside + "/top/mid");
             fs::remove(inbox + "/top");
             fs::create_directory_symlink(outside + "/top", inbox + "/top");
         },
         false,
         linked,
         {},
         {{"top/mid/pkg/a.bin", "first"}, {"top/mid/pkg/b.bin.parcelora", "second"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string work = TestEnvironment::makeTempDir("folder");
        const std::string inbox = work + "/inbox";
        const std::string outside = work + "/outside";
        fs::create_directories(inbox);
        fs::create_directories(outside);
        writeFile(outside + "/kept.bin", "not the download's");
        const std::string first = row.folder + "/a.bin";
        const std::string second = row.folder + "/b.bin";

        ReceiveFolder folder;
        ASSERT_TRUE(folder.open(inbox));
        ReceiveFolder::Facts held;
        ASSERT_TRUE(make(folder, first + ".parcelora", "first"));
        ASSERT_EQ(folder.place(first + ".parcelora", first, 5, held, false), 0);

        if (row.beforeMade)
            row.change(inbox, outside);
        ASSERT_TRUE(make(folder, second + ".parcelora", "second"));
        if (!row.beforeMade)
            row.change(inbox, outside);
        const int placed = folder.place(second + ".parcelora", second, 6, held, false);

        auto outsideNow = contents(outside);
        EXPECT_EQ(outsideNow.extract("kept.bin").mapped(), "not the download's");
        EXPECT_EQ(outsideNow, row.outside);
        EXPECT_EQ(row.result.count(placed), 1u) << placed;
        EXPECT_EQ(contents(inbox), row.inbox);
    }
}

// A file is known by its number only on file systems that keep it for as
// long as the file lives; elsewhere by the stretches noted of its bytes,
// which means reading it back.
TEST(ReceiveFolderTest, FileSystemsThatKeepTheirFilesNumbers)
{
    const struct
    {
        const char* what;
        long type;
        bool keeps;
    } rows[] = {
        {"ext4", 0xef53, true},
        {"xfs", 0x58465342, true},
        {"btrfs", 0x9123683e, true},
        {"f2fs", static_cast<long>(0xf2f52010), true},
        {"tmpfs", 0x01021994, true},
        {"nfs", 0x6969, true},
        {"overlay", 0x794c7630, true},
        {"ntfs3", 0x7366746e, true},
        {"zfs", 0x2fc12fc1, true},
        {"bcachefs", static_cast<long>(0xca451a4e), true},
        {"cephfs", 0x00c36400, true},
        {"vfat", 0x4d44, false},
        {"exfat", 0x2011bab0, false},
        {"fuse", 0x65735546, false},
        {"smb2", static_cast<long>(0xfe534d42), false},
        {"cifs", static_cast<long>(0xff534d42), false},
        {"unknown", 0x2e2e2e2e, false},
        {"unreadable", 0, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReceiveFolder::keepsFileNumbers(row.type), row.keeps) << row.what;
}
