#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sockaddr;

namespace Velkaro {

class ServerEntry;

// Looks after the local server's connections. A connection whose request
// headers are not complete in time is shut down, so clients that trickle
// headers cannot hold connections; connections that never completed a
// request give way to newcomers once there are many of them, in all or from
// one address, so idle clients cannot crowd out the peer, even one sharing
// its address. From a thread of its own, in steps, it also reports how far
// answers sent straight from a file descriptor have got, from what the
// peer's TCP stack acknowledged.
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

    // Beyond keepTotal connections in all, or keepPerAddress from one
    // address, the oldest one that has not sent a request's headers is shut
    // down, the newcomer itself when all others have.
    ConnectionWatch(Clock::duration headerDeadline, Clock::duration step, unsigned keepTotal,
                    unsigned keepPerAddress);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // A connection was accepted; it owes its first request's headers.
    Connection* opened(int socket, const sockaddr* peer);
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
    // With the lock held: shuts down the oldest connection that never
    // completed a request, from address when one is given.
    void makeRoom(const std::string* address);
    static void poll(Sending& sending);

    const Clock::duration m_headerDeadline;
    const Clock::duration m_step;
    const unsigned m_keepTotal;
    const unsigned m_keepPerAddress;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::unordered_map<std::string, unsigned> m_perAddress;
    std::vector<std::shared_ptr<Sending>> m_sendings;
    std::thread m_thread;
};

} // namespace Velkaro
