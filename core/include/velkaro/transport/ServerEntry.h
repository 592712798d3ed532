#pragma once

#include "velkaro/transport/ByteRanges.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/Transfer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Velkaro {

class WaitGroup;

// One transfer registered with the local HTTP server: what the peer may GET
// or PUT at one URL path, which bytes of it really arrived, and the transport
// to tell. A registration is complete only when requests that ended normally
// together carried every byte from its start to its size; what one request
// claims in its headers counts for nothing. Calls into the transport happen
// under the lock, and none once the transport stopped waiting.
class ServerEntry
{
public:
    enum class Phase
    {
        Open,
        Complete,
        // Reading or writing the local side failed.
        Failed,
        // The transport stopped waiting; nothing reaches it any more.
        Detached,
    };

    explicit ServerEntry(HttpServer::Registration&& registration);

    const std::string& url() const { return m_what.url; }
    // The registration key: the URL after its host and port.
    std::string_view key() const { return std::string_view(m_what.url).substr(m_what.keyAt); }
    std::uint64_t start() const { return m_what.offset; }
    std::uint64_t size() const { return m_what.size; }
    bool serves(bool get) const;
    // The peer holds every byte already: only an empty request from the end
    // is due.
    bool owesNothing() const;
    bool canceled() const { return m_what.cancel && m_what.cancel->load(); }
    const std::atomic<bool>* cancelFlag() const { return m_what.cancel.get(); }
    // A GET can be answered from the file's descriptor: a local file whose
    // transport holds no speed limit.
    bool sendsFromFile() const;
    // Opens the local file for reading; -1 on failure.
    int openFile() const;
    // The local file is looked at as its last bytes are read: they go only
    // while it is what was announced.
    bool checksSource() const { return static_cast<bool>(m_what.check); }
    // Whether the local file is still what was announced (always, when
    // nothing checks it).
    bool sourceUnchanged() const { return !m_what.check || m_what.check(); }

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }

    // The rest with the lock held.
    Phase phase() const { return m_phase; }
    // Right after registration: one that starts beyond its end fails.
    void begin();
    bool join(const std::shared_ptr<WaitGroup>& group);
    // Detaches from the transport; whether the transfer was complete.
    bool leave();

    void started(std::uint64_t first);
    // A request got as far as position; the transport hears of it as
    // progress, but never of the end before the whole transfer arrived.
    void progressed(std::uint64_t position);
    // A request ended normally having carried [first, end).
    void arrived(std::uint64_t first, std::uint64_t end);
    // A request ended, however: the transport hears where the transfer as a
    // whole stands, and the registration completes when nothing is missing.
    void ended();
    void fail();

    int read(char* buffer, std::uint64_t offset, std::uint32_t length);
    int write(const char* data, std::uint64_t offset, std::uint32_t length);

private:
    void raise(Transfer::EventType type, std::uint64_t offset);
    void finish(Phase phase);
    std::uint64_t reached() const;

    // The registration less its reader and writer, which most entries (those
    // of local files) have only while the peer moves their bytes: a long
    // queue of files holds no empty callbacks.
    struct What
    {
        std::string url;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::string file;
        bool fileReceives = false;
        // Where the key begins in url (beside the flag, in what would be
        // padding).
        std::uint32_t keyAt = 0;
        Transfer::EventFunction event;
        std::shared_ptr<Transfer::Shared> owner;
        std::shared_ptr<const std::atomic<bool>> cancel;
        SourceCheck check;
    };
    struct Callbacks
    {
        Reader reader;
        Writer writer;
    };
    Callbacks& callbacks();

    What m_what;
    // The reader and writer of a local file are made when first needed and
    // dropped when the file is finished.
    std::unique_ptr<Callbacks> m_callbacks;

    std::mutex m_mutex;
    Phase m_phase = Phase::Open;
    bool m_endedNormally = false;
    ByteRanges m_arrived;
    std::shared_ptr<WaitGroup> m_group;
};

} // namespace Velkaro
