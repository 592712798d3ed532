#include "velkaro/transfer/StretchHasher.h"

#include <xxhash.h>
#if defined(__x86_64__)
// Every byte received is hashed as it is written: the library's dispatching
// entry points use the widest vector unit the processor has (AVX2 hashes a
// third faster than the SSE2 the library is built for).
#include <xxh_x86dispatch.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace Velkaro {

namespace {

// Bytes that were not seen as they were written are read in pieces of this
// size.
constexpr std::size_t ReadPiece = 1024 * 1024;

struct StateFree
{
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using HashState = std::unique_ptr<XXH3_state_t, StateFree>;

HashState newState()
{
    HashState state(XXH3_createState());
    if (!state)
        throw std::bad_alloc();
    XXH3_64bits_reset(state.get());
    return state;
}

// Reads length bytes of fd at offset; false when it does not hold them.
bool readAt(int fd, char* buffer, std::size_t length, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// See setPieceWatch.
std::function<void(std::uint64_t)> g_pieceWatch;

// Feeds the bytes of fd from start to end into state; false when they
// cannot be read, or stop gave the read up.
bool hashFile(int fd, std::uint64_t start, std::uint64_t end, XXH3_state_t* state,
              const StretchHasher::Stop& stop)
{
    std::unique_ptr<char[]> buffer(new char[ReadPiece]);
    for (std::uint64_t at = start; at < end;) {
        // A drive read slowly holds a cancel no longer than one piece.
        if (stop && stop())
            return false;
        if (g_pieceWatch)
            g_pieceWatch(at);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(ReadPiece, end - at));
        if (!readAt(fd, buffer.get(), n, at))
            return false;
        XXH3_64bits_update(state, buffer.get(), n);
        at += n;
    }
    return true;
}

} // namespace

struct StretchHasher::State
{
    HashState hash = newState();
};

StretchHasher::StretchHasher() : m_state(std::make_unique<State>()) {}

StretchHasher::~StretchHasher() = default;

void StretchHasher::resume(const std::vector<Stretch>& noted)
{
    NotedFile file;
    std::uint64_t start = 0;
    for (const Stretch& stretch : noted) {
        file.add(start, stretch);
        start = stretch.end;
    }
    m_stretches = std::move(file.stretches);
    m_lost = false;
    restart();
}

void StretchHasher::restart()
{
    XXH3_64bits_reset(m_state->hash.get());
    m_position = m_stretches.empty() ? 0 : m_stretches.back().end;
}

std::uint64_t StretchHasher::endOfStretchAt(std::uint64_t position)
{
    if (position < FirstStretch)
        return FirstStretch;
    return (position / StretchLength + 1) * StretchLength;
}

bool StretchHasher::add(int fd, const char* data, std::uint64_t offset, std::size_t length,
                        std::vector<std::pair<std::uint64_t, Stretch>>& done)
{
    if (length == 0)
        return !m_lost;
    if (offset < m_position) {
        // Written anew: what was seen from there on may hold no more.
        cut(offset);
    }
    if (m_lost) {
        if (offset != m_position)
            return false;
        m_lost = false;
    }
    if (offset > m_position && !readUpTo(fd, offset, done)) {
        m_lost = true;
        restart();
        return false;
    }
    hash(data, length, done);
    return true;
}

void StretchHasher::cut(std::uint64_t length)
{
    if (m_position <= length)
        return;
    while (!m_stretches.empty() && m_stretches.back().end > length)
        m_stretches.pop_back();
    restart();
}

bool StretchHasher::readUpTo(int fd, std::uint64_t offset,
                             std::vector<std::pair<std::uint64_t, Stretch>>& done)
{
    std::unique_ptr<char[]> buffer(new char[ReadPiece]);
    while (m_position < offset) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(ReadPiece, offset - m_position));
        if (!readAt(fd, buffer.get(), n, m_position))
            return false;
        hash(buffer.get(), n, done);
    }
    return true;
}

void StretchHasher::hash(const char* data, std::size_t length,
                         std::vector<std::pair<std::uint64_t, Stretch>>& done)
{
    while (length > 0) {
        const std::uint64_t start = m_stretches.empty() ? 0 : m_stretches.back().end;
        std::uint64_t end = endOfStretchAt(start);
        if (m_end > start && m_end < end)
            end = m_end;
        if (m_firstPage && start == 0 && m_position == 0)
            end = std::min<std::uint64_t>({end, FirstPage, length});
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, end - m_position));
        XXH3_64bits_update(m_state->hash.get(), data, n);
        m_position += n;
        data += n;
        length -= n;
        if (m_position == end) {
            const Stretch stretch{end, XXH3_64bits_digest(m_state->hash.get())};
            m_stretches.push_back(stretch);
            done.emplace_back(start, stretch);
            XXH3_64bits_reset(m_state->hash.get());
        }
    }
}

std::vector<StretchHasher::Stretch> StretchHasher::stretches(int fd, std::uint64_t through)
{
    if (through > m_position && !m_lost) {
        std::vector<std::pair<std::uint64_t, Stretch>> done;
        if (!readUpTo(fd, through, done)) {
            m_lost = true;
            restart();
        }
    }
    std::vector<Stretch> all = m_stretches;
    if (through != 0 && through < m_position) {
        // Shorter than what was written: only what it still holds counts.
        while (!all.empty() && all.back().end > through)
            all.pop_back();
        return all;
    }
    const std::uint64_t start = all.empty() ? 0 : all.back().end;
    if (!m_lost && m_position > start && (through == 0 || through == m_position))
        all.push_back({m_position, XXH3_64bits_digest(m_state->hash.get())});
    return all;
}

std::uint64_t StretchHasher::vouched(int fd, const std::vector<Stretch>& noted, std::uint64_t size,
                                     std::uint64_t from, const Stop& stop)
{
    std::uint64_t start = 0;
    for (const Stretch& stretch : noted) {
        if (stretch.end <= start || stretch.end > size ||
            (stretch.end > from && !agrees(fd, start, stretch, stop)))
            break;
        start = stretch.end;
    }
    return start;
}

bool StretchHasher::agrees(int fd, std::uint64_t start, const Stretch& stretch, const Stop& stop)
{
    if (stretch.end <= start)
        return false;
    const HashState state = newState();
    return hashFile(fd, start, stretch.end, state.get(), stop) &&
           XXH3_64bits_digest(state.get()) == stretch.checksum;
}

void StretchHasher::setPieceWatch(std::function<void(std::uint64_t at)> watch)
{
    g_pieceWatch = std::move(watch);
}

} // namespace Velkaro
