/*
 * Watches the sockets of served connections and the bytes being sent on them from one background
 * thread. Every step it shuts down connections whose request headers are later than the deadline,
 * and it turns each watched sending's TCP acknowledged byte count into progress for its
 * ServerEntry. A connection goes through opened, then awaitRequest and headersArrived for each
 * request, then closed, and a sending goes through watch and then unwatch. Past the total or
 * per-address cap, opening a connection cuts the oldest one that never received headers.
 */
#include "velkaro/transport/ConnectionWatch.h"

#include "velkaro/transport/ServerEntry.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>

namespace Velkaro {

// index is the connection's place in m_connections, which closed keeps true when it moves entries.
// dueSince and fresh are atomics because callers set them without the mutex while the thread reads
// them.
struct ConnectionWatch::Connection
{
    int socket = -1;
    std::size_t index = 0;
    // The peer's address (family and address bytes, no port).
    std::string address;
    Clock::time_point openedAt;
    // Since when a request's headers are due; 0 while none are.
    std::atomic<Clock::rep> dueSince{0};
    // No request's headers have arrived yet.
    std::atomic<bool> fresh{true};
    bool cut = false;
};

namespace {

std::string addressOf(const sockaddr* peer)
{
    if (peer && peer->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(peer);
        return std::string("4") +
               std::string(reinterpret_cast<const char*>(&in->sin_addr), sizeof(in->sin_addr));
    }
    if (peer && peer->sa_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(peer);
        return std::string("6") +
               std::string(reinterpret_cast<const char*>(&in->sin6_addr), sizeof(in->sin6_addr));
    }
    return std::string();
}

ConnectionWatch::Clock::rep now()
{
    // 0 means "nothing due": never hand it out as a time.
    return std::max<ConnectionWatch::Clock::rep>(
        1, ConnectionWatch::Clock::now().time_since_epoch().count());
}

} // namespace

ConnectionWatch::ConnectionWatch(Clock::duration headerDeadline, Clock::duration step,
                                 unsigned keepTotal, unsigned keepPerAddress)
    : m_headerDeadline(headerDeadline), m_step(step), m_keepTotal(keepTotal),
      m_keepPerAddress(keepPerAddress), m_thread([this] { run(); })
{
}

ConnectionWatch::~ConnectionWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_cond.notify_all();
    m_thread.join();
}

// A new connection counts as due from the moment it opens, so one that never sends headers is cut
// once the deadline passes. The first connection wakes the thread from its endless wait. Counts
// include connections that are cut but not yet closed, because only closed lowers them.
ConnectionWatch::Connection* ConnectionWatch::opened(int socket, const sockaddr* peer)
{
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->address = addressOf(peer);
    connection->openedAt = Clock::now();
    connection->dueSince = now();
    Connection* raw = connection.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    raw->index = m_connections.size();
    m_connections.push_back(std::move(connection));
    if (m_connections.size() == 1)
        m_cond.notify_all();
    if (++m_perAddress[raw->address] > m_keepPerAddress)
        makeRoom(&raw->address);
    if (m_connections.size() > m_keepTotal)
        makeRoom(nullptr);
    return raw;
}

// Only fresh connections that are not already cut are candidates, so connections that have served
// a request are kept. When there is none, nothing is cut and the count stays above the cap.
void ConnectionWatch::makeRoom(const std::string* address)
{
    Connection* oldest = nullptr;
    for (const auto& connection : m_connections) {
        if (!connection->fresh || connection->cut || (address && connection->address != *address))
            continue;
        if (!oldest || connection->openedAt < oldest->openedAt)
            oldest = connection.get();
    }
    if (!oldest)
        return;
    // The library sees the end of the stream and closes the connection; the
    // socket stays valid until it has told us.
    ::shutdown(oldest->socket, SHUT_RDWR);
    oldest->cut = true;
}

// The index check turns away a pointer that is not in the list. The last connection is swapped
// into the freed slot: closing index 0 of three moves the connection at index 2 to index 0.
void ConnectionWatch::closed(Connection* connection)
{
    if (!connection)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t index = connection->index;
    if (index >= m_connections.size() || m_connections[index].get() != connection)
        return;
    auto count = m_perAddress.find(connection->address);
    if (count != m_perAddress.end() && --count->second == 0)
        m_perAddress.erase(count);
    std::swap(m_connections[index], m_connections.back());
    m_connections[index]->index = index;
    m_connections.pop_back();
}

void ConnectionWatch::awaitRequest(Connection* connection)
{
    if (connection)
        connection->dueSince = now();
}

// Clearing fresh also exempts the connection from makeRoom from now on.
void ConnectionWatch::headersArrived(Connection* connection)
{
    if (connection) {
        connection->dueSince = 0;
        connection->fresh = false;
    }
}

// baseline is the count already acknowledged on the socket, so only bytes acknowledged after this
// call count toward the range [first, end).
std::shared_ptr<ConnectionWatch::Sending> ConnectionWatch::watch(std::shared_ptr<ServerEntry> entry,
                                                                 int socket, std::uint64_t first,
                                                                 std::uint64_t end)
{
    auto sending = std::make_shared<Sending>();
    sending->entry = std::move(entry);
    sending->socket = socket;
    sending->first = first;
    sending->reported = first;
    sending->end = end;
    sending->baseline = bytesAcked(socket);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sendings.push_back(sending);
    return sending;
}

// open is cleared before the list is searched, so a poll that is working from the thread's copied
// list reports nothing more for this sending.
void ConnectionWatch::unwatch(const std::shared_ptr<Sending>& sending)
{
    sending->open = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_sendings.begin(), m_sendings.end(), sending);
    if (it != m_sendings.end()) {
        std::swap(*it, m_sendings.back());
        m_sendings.pop_back();
    }
}

// Returns 0 when the call fails or when the kernel's tcp_info is too short to hold
// tcpi_bytes_acked.
std::uint64_t ConnectionWatch::bytesAcked(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))
        return 0;
    return info.tcpi_bytes_acked;
}

// The sendings are copied and the mutex is released before polling, because poll takes each
// entry's own lock.
void ConnectionWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_connections.empty() && m_sendings.empty()) {
            m_cond.wait(lock);
            continue;
        }
        m_cond.wait_for(lock, m_step);
        if (m_stopping)
            break;
        cutLateHeaders(Clock::now());
        std::vector<std::shared_ptr<Sending>> sendings = m_sendings;
        lock.unlock();
        for (const auto& sending : sendings)
            poll(*sending);
        sendings.clear();
        lock.lock();
    }
}

// With a deadline of 10 s, a connection due since t is cut at the first step at or after t + 10 s.
void ConnectionWatch::cutLateHeaders(Clock::time_point at)
{
    for (const auto& connection : m_connections) {
        const Clock::rep due = connection->dueSince.load();
        if (due == 0 || connection->cut ||
            at - Clock::time_point(Clock::duration(due)) < m_headerDeadline)
            continue;
        // Closed by the library once it sees the end of the stream.
        ::shutdown(connection->socket, SHUT_RDWR);
        connection->cut = true;
    }
}

// For first = 100, end = 600 and baseline = 5000, an acknowledged count of 5300 gives position
// 400, and 6000 is clamped to 600. The entry hears only when the position has changed.
void ConnectionWatch::poll(Sending& sending)
{
    auto lock = sending.entry->lock();
    if (!sending.open)
        return;
    const std::uint64_t acked = bytesAcked(sending.socket);
    const std::uint64_t moved = acked > sending.baseline ? acked - sending.baseline : 0;
    const std::uint64_t position =
        moved > sending.end - sending.first ? sending.end : sending.first + moved;
    if (position == sending.reported)
        return;
    sending.reported = position;
    sending.entry->progressed(position);
}

} // namespace Velkaro
