/*
 * One registered transfer as the server sees it: what to serve (caller callbacks or a file), a
 * phase that goes from Open to Complete or Failed and finally to Detached, and the wait group it
 * reports progress to. Request handling calls started, progressed, arrived, ended, fail, read and
 * write; the waiting side calls join and leave. Callers hold lock() around these calls, as the
 * server code does. For a file, the reader or writer is built on first use and dropped when the
 * entry finishes.
 */
#include "velkaro/transport/ServerEntry.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/FileCallback.h"
#include "velkaro/transport/WaitGroup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Velkaro {

ServerEntry::ServerEntry(HttpServer::Registration&& registration)
    : m_what{std::move(registration.url),
             registration.offset,
             registration.size,
             std::move(registration.file),
             registration.fileReceives,
             0,
             std::move(registration.event),
             std::move(registration.owner),
             std::move(registration.cancel),
             std::move(registration.check)}
{
    // Callbacks are allocated only when the caller gave one.
    if (registration.reader || registration.writer)
        m_callbacks = std::make_unique<Callbacks>(
            Callbacks{std::move(registration.reader), std::move(registration.writer)});
    const std::string key = HttpServer::pathOf(m_what.url);
    m_what.keyAt = static_cast<std::uint32_t>(m_what.url.size() - key.size());
    // Aliasing pointer to the owner's canceled flag, which keeps the owner alive while the flag is
    // used.
    if (m_what.owner && !m_what.cancel)
        m_what.cancel =
            std::shared_ptr<const std::atomic<bool>>(m_what.owner, &m_what.owner->canceled);
}

// get selects the request direction: a file being sent serves get, a file being received serves
// the other; with callbacks, the reader serves get and the writer the other.
bool ServerEntry::serves(bool get) const
{
    if (!m_what.file.empty())
        return get != m_what.fileReceives;
    if (!m_callbacks)
        return false;
    return get ? static_cast<bool>(m_callbacks->reader) : static_cast<bool>(m_callbacks->writer);
}

bool ServerEntry::sendsFromFile() const
{
    // A speed-limited owner keeps the file out of this path.
    return !m_what.file.empty() && !m_what.fileReceives &&
           !(m_what.owner && m_what.owner->speedLimit != 0);
}

// Retries when interrupted; returns -1 on any other failure, and the caller owns the descriptor.
int ServerEntry::openFile() const
{
    int fd;
    do {
        fd = ::open(m_what.file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void ServerEntry::begin()
{
    // A transfer that owes nothing still waits for the peer's empty request
    // from its end, which is how the peer closes the file.
    if (m_what.offset > m_what.size)
        finish(Phase::Failed);
}

bool ServerEntry::owesNothing() const
{
    // A size of zero never counts as owing nothing.
    return m_what.size > 0 && m_what.offset == m_what.size;
}

bool ServerEntry::join(const std::shared_ptr<WaitGroup>& group)
{
    if (m_phase != Phase::Open)
        return false;
    m_group = group;
    return true;
}

bool ServerEntry::leave()
{
    if (m_phase == Phase::Open && owesNothing()) {
        // The peer never came for the end of a file it holds whole: it
        // misses nothing.
        finish(Phase::Complete);
        // Raised before the phase becomes Detached below, which would silence it.
        raise(Transfer::EventEnd, m_what.size);
    }
    const bool complete = m_phase == Phase::Complete;
    // From here on raise sends nothing, and the caller's functions are no longer held.
    m_phase = Phase::Detached;
    m_group.reset();
    m_callbacks.reset();
    m_what.event = nullptr;
    m_what.check = nullptr;
    return complete;
}

void ServerEntry::started(std::uint64_t first)
{
    raise(Transfer::EventStart, first);
}

void ServerEntry::progressed(std::uint64_t position)
{
    if (m_group)
        m_group->moved();
    // Until complete, progress stops one byte short: size 100 at position 100 reports 99, and size
    // 0 reports 0.
    if (m_phase != Phase::Complete && position >= m_what.size)
        position = m_what.size == 0 ? 0 : m_what.size - 1;
    raise(Transfer::EventProgress, position);
}

void ServerEntry::arrived(std::uint64_t first, std::uint64_t end)
{
    m_arrived.add(first, end);
    // Lets ended mark the entry complete once arrived ranges reach the size.
    m_endedNormally = true;
    if (m_group)
        m_group->moved();
}

void ServerEntry::ended()
{
    // Without an arrived range, or when ranges leave a gap before the size, the entry stays open.
    if (m_phase == Phase::Open && m_endedNormally && reached() >= m_what.size)
        finish(Phase::Complete);
    raise(Transfer::EventEnd, reached());
}

void ServerEntry::fail()
{
    if (m_phase == Phase::Open)
        finish(Phase::Failed);
}

int ServerEntry::read(char* buffer, std::uint64_t offset, std::uint32_t length)
{
    // The file reader is built on the first read and checks the source at its end.
    if (!(m_callbacks && m_callbacks->reader) && !m_what.file.empty() && !m_what.fileReceives) {
        FileCallback source(m_what.url, fromUtf8(m_what.file), m_what.size, m_what.owner);
        source.checkAtEnd(m_what.check);
        callbacks().reader = source.reader();
    }
    // -1 when there is nothing to read from.
    return m_callbacks && m_callbacks->reader ? m_callbacks->reader(buffer, offset, length) : -1;
}

int ServerEntry::write(const char* data, std::uint64_t offset, std::uint32_t length)
{
    // The file writer is built on the first write and resumes at the entry's offset.
    if (!(m_callbacks && m_callbacks->writer) && !m_what.file.empty() && m_what.fileReceives)
        callbacks().writer =
            FileCallback(m_what.url, fromUtf8(m_what.file), m_what.size, m_what.owner)
                .resumesAt(m_what.offset)
                .writer();
    return m_callbacks && m_callbacks->writer ? m_callbacks->writer(data, offset, length) : -1;
}

void ServerEntry::raise(Transfer::EventType type, std::uint64_t offset)
{
    if (m_what.event && m_phase != Phase::Detached)
        m_what.event(m_what.url, offset, m_what.size, type);
}

void ServerEntry::finish(Phase phase)
{
    m_phase = phase;
    // Rebuilt on demand from the file if still needed; dropping them lets the file be closed.
    if (!m_what.file.empty()) {
        // Made on demand from the file; the transport closes the file at its
        // end event.
        m_callbacks.reset();
    }
    if (m_group)
        m_group->finished();
}

ServerEntry::Callbacks& ServerEntry::callbacks()
{
    if (!m_callbacks)
        m_callbacks = std::make_unique<Callbacks>();
    return *m_callbacks;
}

std::uint64_t ServerEntry::reached() const
{
    // Complete reports the whole size; otherwise, how far the arrived ranges reach from the start
    // offset.
    return m_phase == Phase::Complete ? m_what.size : m_arrived.reach(m_what.offset);
}

} // namespace Velkaro
