// What a receive notes of a file's bytes as it writes them agrees with the
// file however the bytes came: in order, going on from an earlier run's
// notes, written again from an earlier byte, or after the file was cut back;
// and a file is vouched for only up to the first stretch that no longer
// holds what was noted.
#include "TestEnvironment.h"

#include "velkaro/transfer/StretchHasher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using ParceloraTest::TestEnvironment;
using Velkaro::NotedFile;
using Velkaro::StretchHasher;

namespace {

using Done = std::vector<std::pair<std::uint64_t, NotedFile::Stretch>>;

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// A file written the way a receive writes it: every write lands in the file
// before the hasher hears of it.
class WrittenFile
{
public:
    explicit WrittenFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
    }
    ~WrittenFile() { ::close(m_fd); }
    WrittenFile(const WrittenFile&) = delete;
    WrittenFile& operator=(const WrittenFile&) = delete;

    int fd() const { return m_fd; }
    // Writes bytes [from, to) of bytes in pieces of the size a transport
    // hands over, telling hasher of each.
    void write(StretchHasher& hasher, const std::string& bytes, std::uint64_t from,
               std::uint64_t to, Done& done)
    {
        constexpr std::uint64_t Piece = 16 * 1024 + 7;
        for (std::uint64_t at = from; at < to; at += Piece) {
            const std::size_t n = static_cast<std::size_t>(std::min(Piece, to - at));
            ASSERT_EQ(::pwrite(m_fd, bytes.data() + at, n, static_cast<off_t>(at)),
                      static_cast<ssize_t>(n));
            hasher.add(m_fd, bytes.data() + at, at, n, done);
        }
    }
    void cut(std::uint64_t length) { ASSERT_EQ(::ftruncate(m_fd, static_cast<off_t>(length)), 0); }

private:
    int m_fd;
};

} // namespace

TEST(StretchHasherTest, NotesAgreeWithTheFileHoweverItsBytesCame)
{
    constexpr std::uint64_t MiB = 1024 * 1024;
    const std::uint64_t size = 17 * MiB + 12345;
    const std::string bytes = randomBytes(size, 7);
    const std::string work = TestEnvironment::makeTempDir("stretches");

    // The notes of one pass over the bytes in order.
    std::vector<NotedFile::Stretch> straight;
    {
        WrittenFile file(work + "/straight");
        StretchHasher hasher;
        Done done;
        file.write(hasher, bytes, 0, size, done);
        straight = hasher.stretches(file.fd());
        ASSERT_EQ(straight.size(), 3u);
        EXPECT_EQ(straight[0].end, StretchHasher::FirstStretch);
        EXPECT_EQ(straight[1].end, StretchHasher::StretchLength);
        EXPECT_EQ(straight[2].end, size);
        // Each whole stretch is told as it completes; the last one is not.
        ASSERT_EQ(done.size(), 2u);
        EXPECT_EQ(done[1].first, StretchHasher::FirstStretch);
    }

    struct Row
    {
        const char* name;
        // Writes the file in whatever way the row says.
        std::function<void(WrittenFile& file, StretchHasher& hasher, Done& done)> write;
    };
    const std::vector<NotedFile::Stretch> first = {straight[0]};
    const Row rows[] = {
        {"going on from the end of an earlier run's notes",
         [&](WrittenFile& file, StretchHasher& hasher, Done& done) {
             StretchHasher earlier;
             file.write(earlier, bytes, 0, 3 * MiB, done);
             hasher.resume(first);
             file.write(hasher, bytes, StretchHasher::FirstStretch, size, done);
         }},
        {"going on past what an earlier run noted",
         [&](WrittenFile& file, StretchHasher& hasher, Done& done) {
             StretchHasher earlier;
             file.write(earlier, bytes, 0, 3 * MiB, done);
             hasher.resume(first);
             file.write(hasher, bytes, 3 * MiB, size, done);
         }},
        {"written again from an earlier byte",
         [&](WrittenFile& file, StretchHasher& hasher, Done& done) {
             file.write(hasher, bytes, 0, 16 * MiB + 5000, done);
             file.write(hasher, bytes, 100000, size, done);
         }},
        {"cut back and written again",
         [&](WrittenFile& file, StretchHasher& hasher, Done& done) {
             file.write(hasher, bytes, 0, 16 * MiB + 5000, done);
             file.cut(70000);
             hasher.cut(70000);
             file.write(hasher, bytes, 70000, size, done);
         }},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WrittenFile file(work + "/file" + std::to_string(++round));
        StretchHasher hasher;
        Done done;
        row.write(file, hasher, done);
        EXPECT_EQ(hasher.stretches(file.fd()), straight);
        EXPECT_EQ(StretchHasher::vouched(file.fd(), straight, size), size);
    }

    // Bytes are vouched for up to the first stretch that the file does not
    // hold whole, or that no longer holds what was noted.
    WrittenFile file(work + "/changed");
    StretchHasher hasher;
    Done done;
    file.write(hasher, bytes, 0, size, done);
    EXPECT_EQ(StretchHasher::vouched(file.fd(), straight, size - 1), StretchHasher::StretchLength);
    const char flipped = static_cast<char>(bytes[5 * MiB] ^ 1);
    ASSERT_EQ(::pwrite(file.fd(), &flipped, 1, 5 * MiB), 1);
    EXPECT_EQ(StretchHasher::vouched(file.fd(), straight, size), StretchHasher::FirstStretch);
}

// Where a later run knows a file by its stretches alone, its first stretch
// ends with the first bytes told, a page at most, and the rest as ever.
TEST(StretchHasherTest, AFirstStretchThatStartsWithAPageEndsWithTheFirstBytesTold)
{
    const std::uint64_t size = 200000;
    const std::string bytes = randomBytes(size, 9);
    const std::string work = TestEnvironment::makeTempDir("page");
    struct Row
    {
        std::uint64_t firstWrite;
        std::uint64_t firstEnd;
    };
    const Row rows[] = {{1000, 1000},
                        {StretchHasher::FirstPage, StretchHasher::FirstPage},
                        {16 * 1024 + 7, StretchHasher::FirstPage}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.firstWrite);
        WrittenFile file(work + "/file" + std::to_string(row.firstWrite));
        StretchHasher hasher;
        hasher.startsWithAPage();
        Done done;
        hasher.add(file.fd(), bytes.data(), 0, row.firstWrite, done);
        // Told before the bytes land: noted while the file holds none.
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].second.end, row.firstEnd);
        ASSERT_EQ(::pwrite(file.fd(), bytes.data(), row.firstWrite, 0),
                  static_cast<ssize_t>(row.firstWrite));
        file.write(hasher, bytes, row.firstWrite, size, done);
        const std::vector<NotedFile::Stretch> noted = hasher.stretches(file.fd());
        ASSERT_EQ(noted.size(), 3u);
        EXPECT_EQ(noted[0].end, row.firstEnd);
        EXPECT_EQ(noted[1].end, StretchHasher::FirstStretch);
        EXPECT_EQ(StretchHasher::vouched(file.fd(), noted, size), size);
        EXPECT_EQ(StretchHasher::vouched(file.fd(), noted, row.firstEnd), row.firstEnd);
    }
}
