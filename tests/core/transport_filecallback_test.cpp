#include "TestEnvironment.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/ActiveHttp.h"
#include "velkaro/transport/FileCallback.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Velkaro;
using ParceloraTest::TestEnvironment;

namespace {

TEST(FileCallbackTest, AWriteAfterTheEndEventReopensInsteadOfUsingAStaleDescriptor)
{
    const std::string dir = TestEnvironment::makeTempDir("callback");
    // A non-ASCII name: wide paths reach the file system as UTF-8.
    const std::wstring path = fromUtf8(dir + "/\xed\x8c\x8c\xec\x9d\xbc.bin");
    ActiveHttp owner;
    FileCallback callback("http://peer/f", path, 6, &owner);
    Writer write = callback.writer();

    ASSERT_EQ(write("abc", 0, 3), 3);
    owner.notify("http://peer/f", 3, 6, Transfer::EventEnd);

    // Whatever now gets the freed descriptor number must not be written to.
    const std::string bystander = dir + "/bystander";
    const int other = ::open(bystander.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write("def", 3, 3), 3);
    ::close(other);

    EXPECT_EQ(ParceloraTest::readFile(toUtf8(path)), "abcdef");
    EXPECT_EQ(ParceloraTest::readFile(bystander), "");

    // A transfer from 0 makes its file: one that is there is someone else's,
    // and is neither emptied nor written into.
    FileCallback again("http://peer/f", path, 2, &owner);
    ASSERT_EQ(again.writer()("xy", 0, 2), -1);
    EXPECT_EQ(ParceloraTest::readFile(toUtf8(path)), "abcdef");

    // Reading works across a close the same way.
    FileCallback source("http://peer/g", path, 2, &owner);
    Reader read = source.reader();
    char buffer[4] = {};
    ASSERT_EQ(read(buffer, 4, 4), 2);
    owner.notify("http://peer/g", 6, 6, Transfer::EventEnd);
    ASSERT_EQ(read(buffer, 0, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(FileCallbackTest, MissingFilesFailAndEmptyPathsOnlyCount)
{
    ActiveHttp owner;
    FileCallback missing("u", L"/nonexistent/dir/file", 10, &owner);
    char buffer[8];
    EXPECT_EQ(missing.read(buffer, 0, 8), -1);
    EXPECT_EQ(missing.write("x", 0, 1), -1);

    FileCallback counting("u", L"", 10, &owner);
    EXPECT_EQ(counting.write("12345", 0, 5), 5);
    EXPECT_EQ(counting.write("67890", 5, 5), 5);
}

TEST(FileCallbackTest, ACanceledOwnerEndsTheSpeedLimitWait)
{
    // A limit far below the rate makes the callback wait, unless its owner
    // is canceled.
    const std::string dir = TestEnvironment::makeTempDir("limit");
    const std::wstring path = fromUtf8(dir + "/limited.bin");
    ActiveHttp owner;
    owner.setSpeedLimit(1);
    FileCallback callback("u", path, 1 << 20, &owner);
    const std::string block(64 * 1024, 'z');
    owner.cancel();
    EXPECT_EQ(callback.write(block.data(), 0, static_cast<std::uint32_t>(block.size())),
              static_cast<int>(block.size()));
    EXPECT_EQ(ParceloraTest::readFile(toUtf8(path)).size(), block.size());
}

TEST(FileCallbackTest, AWriteNeverLeavesAGapBeforeIt)
{
    const std::string dir = TestEnvironment::makeTempDir("gap");
    const std::string path = dir + "/part.bin";
    ParceloraTest::writeFile(path, "0123");
    ActiveHttp owner;
    FileCallback callback("u", fromUtf8(path), 10, &owner);
    Writer write = callback.writer();
    // Past the end of what the file holds: refused, the file unchanged.
    EXPECT_EQ(write("89", 8, 2), -1);
    EXPECT_EQ(ParceloraTest::readFile(path), "0123");
    // At its end, or within it, bytes are taken.
    EXPECT_EQ(write("45", 4, 2), 2);
    EXPECT_EQ(write("6", 6, 1), 1);
    EXPECT_EQ(write("x", 1, 1), 1);
    EXPECT_EQ(write("9", 9, 1), -1);
    EXPECT_EQ(ParceloraTest::readFile(path), "0x23456");
}

} // namespace
