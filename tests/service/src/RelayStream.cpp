/*
 * Serves a span of a relayed file while its sender still writes it. Each read waits in
 * RelayStore::waitBeyond until the next byte is held, then reads with pread from the descriptor
 * the stream owns.
 */
#include "RelayStream.h"

#include "RelayStore.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ParceloraService {

RelayStream::RelayStream(const RelayStore& store, std::string token, std::size_t index,
                         std::uint64_t generation, int fd, std::uint64_t first, std::uint64_t end,
                         std::chrono::milliseconds stall)
    : m_store(store), m_token(std::move(token)), m_index(index), m_generation(generation), m_fd(fd),
      m_first(first), m_end(end), m_stall(stall)
{
}

RelayStream::~RelayStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ssize_t RelayStream::read(std::uint64_t position, char* buffer, std::size_t max)
{
    const std::uint64_t offset = m_first + position;
    // Positions count from m_first; at or past m_end the read yields -1.
    if (offset >= m_end)
        return -1;
    const RelayStore::FileState file =
        m_store.waitBeyond(m_token, m_index, offset, std::chrono::steady_clock::now() + m_stall);
    // Started over or dropped: what the descriptor holds is no longer this
    // file's.
    if (!file.known || file.generation != m_generation || file.held <= offset)
        return -1;
    // Sends only bytes that are both held and in range: with first 100, position 50, held 400 and
    // end 300, offset is 150 and count is 150 when max is larger.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(max, std::min(file.held, m_end) - offset));
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A short read returns what it got; 0 bytes breaks the answer off like an error does.
        return n > 0 ? n : -1;
    }
}

} // namespace ParceloraService
