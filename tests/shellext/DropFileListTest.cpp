// The file list a data object carries and the way an extension reads it.
#include "compat/DropFileList.h"

#include <gtest/gtest.h>

using namespace ShellCompat;

namespace {

TEST(DropFileListTest, AnswersCountLengthAndPaths)
{
    GlobalMemory memory(DropFileList::encode({"/a b/c", "/" + std::string(300, 'x'), "/"}));
    EXPECT_EQ(DropFileList::queryFile(memory, DropFileList::CountIndex, nullptr, 0), 3u);
    EXPECT_EQ(DropFileList::queryFile(memory, 1, nullptr, 0), 301u);
    EXPECT_EQ(DropFileList::queryFile(memory, 3, nullptr, 0), 0u);

    char buffer[8];
    EXPECT_EQ(DropFileList::queryFile(memory, 0, buffer, sizeof(buffer)), 6u);
    EXPECT_STREQ(buffer, "/a b/c");
    // A buffer that is too small gets the start of the path.
    EXPECT_EQ(DropFileList::queryFile(memory, 1, buffer, sizeof(buffer)), 7u);
    EXPECT_STREQ(buffer, "/xxxxxx");
    EXPECT_EQ(DropFileList::queryFile(memory, 2, buffer, sizeof(buffer)), 1u);
    EXPECT_STREQ(buffer, "/");
    EXPECT_EQ(memory.lockCount(), 0);
}

TEST(DropFileListTest, EmptyAndDiscardedListsHaveNoFiles)
{
    GlobalMemory empty(DropFileList::encode({}));
    EXPECT_EQ(DropFileList::queryFile(empty, DropFileList::CountIndex, nullptr, 0), 0u);
    GlobalMemory discarded;
    EXPECT_EQ(discarded.lock(), nullptr);
    EXPECT_EQ(DropFileList::queryFile(discarded, DropFileList::CountIndex, nullptr, 0), 0u);
    // A block without its final terminator ends with the block.
    GlobalMemory unterminated(std::vector<char>{'/', 'a', '\0', '/', 'b'});
    EXPECT_EQ(DropFileList::queryFile(unterminated, DropFileList::CountIndex, nullptr, 0), 2u);
    EXPECT_EQ(DropFileList::queryFile(unterminated, 1, nullptr, 0), 2u);
}

} // namespace
