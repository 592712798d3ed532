#pragma once

#include "velkaro/transfer/NotedFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Velkaro {

// Checksums (XXH3) of a file's bytes, stretch by stretch from its first
// byte, taken as the bytes are written, while they are at hand: what a
// receive notes of a file to know it again (see NotedFile). Stretches end at
// fixed places, so that a later run can check them one by one: a short first
// one, so that a receive cut off early has something to go on from, then at
// every 16 MiB; the last ends with what was written, or, where the file's
// end is known, there: it is complete, however short, as soon as the file
// is whole.
//
// Where a later run will know the file by its stretches alone, the first one
// ends sooner, with the first bytes told, a page at most (see
// startsWithAPage). Told of bytes before they are written (see WriteWatch),
// a receive then notes that stretch before the file holds any byte, and a
// write of a page at most lands whole or not at all: whenever a kill comes,
// the file holds no byte, or bytes vouched for from the first one.
//
// Bytes before a write that were not seen (written in an earlier run, or
// rewritten out of order) are read from the file instead. Not thread-safe.
class StretchHasher
{
public:
    using Stretch = NotedFile::Stretch;
    // Asked between the pieces of a file read back whether to give the
    // read up.
    using Stop = std::function<bool()>;

    // The most the first stretch holds where it starts with a page: a
    // write of no more lands whole or not at all.
    static constexpr std::uint64_t FirstPage = 4096;
    static constexpr std::uint64_t FirstStretch = 64 * 1024;
    static constexpr std::uint64_t StretchLength = 16 * 1024 * 1024;

    StretchHasher();
    ~StretchHasher();
    StretchHasher(const StretchHasher&) = delete;
    StretchHasher& operator=(const StretchHasher&) = delete;

    // Goes on from the stretches noted of the file's first bytes.
    void resume(const std::vector<Stretch>& noted);
    // The file is whole at size bytes (0: not known).
    void endsAt(std::uint64_t size) { m_end = size; }
    // The first stretch ends with the first bytes told, a page at most.
    void startsWithAPage() { m_firstPage = true; }
    // length bytes written at offset into the file that fd reads. Appends to
    // done each stretch they complete, with where it begins; false when the
    // bytes before them could not be read (nothing more is noted of the file
    // until it is written from where the stretches end).
    bool add(int fd, const char* data, std::uint64_t offset, std::size_t length,
             std::vector<std::pair<std::uint64_t, Stretch>>& done);
    // The file was cut back to length.
    void cut(std::uint64_t length);
    // The stretches so far and the one under way, up to through (read from
    // fd where not seen) or, when through is 0, as far as it was seen.
    std::vector<Stretch> stretches(int fd, std::uint64_t through = 0);

    // How far the bytes of the file fd, size bytes long, agree with the
    // stretches noted of it: stretch by stretch from the first byte, up to
    // the first one that does not (or that the file does not hold whole).
    // The stretches up to from (where an earlier look found them to agree)
    // are not read again. Given up once stop says so: as far as they were
    // found to agree by then.
    static std::uint64_t vouched(int fd, const std::vector<Stretch>& noted, std::uint64_t size,
                                 std::uint64_t from = 0, const Stop& stop = nullptr);
    // Whether the bytes of fd from start agree with stretch; false also when
    // the read was given up.
    static bool agrees(int fd, std::uint64_t start, const Stretch& stretch,
                       const Stop& stop = nullptr);

    // For tests: told where each piece of a file read back begins, before it
    // is read; it may hold the read, as a slow drive would. Set while nothing
    // is read back; empty: none.
    static void setPieceWatch(std::function<void(std::uint64_t at)> watch);

private:
    static std::uint64_t endOfStretchAt(std::uint64_t position);
    // Hashes what fd holds from where the stretch under way was seen to
    // end up to offset.
    bool readUpTo(int fd, std::uint64_t offset,
                  std::vector<std::pair<std::uint64_t, Stretch>>& done);
    void hash(const char* data, std::size_t length,
              std::vector<std::pair<std::uint64_t, Stretch>>& done);
    void restart();

    struct State;
    std::unique_ptr<State> m_state;
    std::vector<Stretch> m_stretches;
    // How far the bytes were hashed; the stretch under way begins where the
    // last one noted ends.
    std::uint64_t m_position = 0;
    // The bytes before a write could not be read: nothing is noted until
    // the stretches are written again from where they end.
    bool m_lost = false;
    // See endsAt.
    std::uint64_t m_end = 0;
    // See startsWithAPage.
    bool m_firstPage = false;
};

} // namespace Velkaro
