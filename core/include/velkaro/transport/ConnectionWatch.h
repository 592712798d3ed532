#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Velkaro {

class ServerEntry;

// Looks after the local server's connections from a thread of its own, in
// steps: a connection whose request headers are not complete in time is
// shut down, so clients that trickle headers cannot hold connections, and
// answers sent straight from a file descriptor report their progress from
// what the peer's TCP stack acknowledged.
class ConnectionWatch
{
public:
    using Clock = std::chrono::steady_clock;

    struct Connection;

    // An answer whose bytes the library moves without us.
    struct Sending
    {
        std::shared_ptr<ServerEntry> entry;
        int socket = -1;
        std::uint64_t first = 0;
        std::uint64_t end = 0;
        // Bytes acknowledged on the socket before this answer.
        std::uint64_t baseline = 0;
        std::uint64_t reported = 0;
        // Cleared, under the entry's lock, when the request ends; the socket
        // is not looked at afterwards.
        bool open = true;
    };

    ConnectionWatch(Clock::duration headerDeadline, Clock::duration step);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // A connection was accepted; it owes its first request's headers.
    Connection* opened(int socket);
    // Called before the library closes the socket.
    void closed(Connection* connection);
    // A request ended: the next one's headers are due from now.
    void awaitRequest(Connection* connection);
    void headersArrived(Connection* connection);

    std::shared_ptr<Sending> watch(std::shared_ptr<ServerEntry> entry, int socket,
                                   std::uint64_t first, std::uint64_t end);
    // With the entry's lock held.
    void unwatch(const std::shared_ptr<Sending>& sending);

    // Bytes of this socket's stream that the peer acknowledged; 0 when unknown.
    static std::uint64_t bytesAcked(int socket);

private:
    void run();
    void cutLateHeaders(Clock::time_point now);
    static void poll(Sending& sending);

    const Clock::duration m_headerDeadline;
    const Clock::duration m_step;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::shared_ptr<Sending>> m_sendings;
    std::thread m_thread;
};

} // namespace Velkaro
