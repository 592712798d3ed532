/*
 * Serves one loopback connection at a time on its own thread. serve accepts a connection, reads up
 * to the end of the request headers, and hands the socket to trickle, which paces the reply and
 * uses hungUpWithin to notice a client that left. Each ended connection bumps shared counters
 * under m_mutex and wakes clientLeftEarly. The destructor ends the loop by shutting down the
 * listening socket.
 */
#include "TrickleServer.h"

#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ParceloraTest {

TrickleServer::TrickleServer(std::string reply, Pace pace) : m_reply(std::move(reply)), m_pace(pace)
{
    // The thread starts only once the listening socket exists, since serve accepts on m_fd
    // straight away.
    m_fd = listenOnLoopback(m_port);
    m_thread = std::thread([this] { serve(); });
}

TrickleServer::~TrickleServer()
{
    // Set before the shutdown, so a connection cut short by stopping is not counted as a client
    // leaving early.
    m_stopping = true;
    ::shutdown(m_fd, SHUT_RDWR);
    // Joined before close, so the thread never touches a closed descriptor.
    m_thread.join();
    ::close(m_fd);
}

std::string TrickleServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

bool TrickleServer::clientLeftEarly(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The counters only grow, so once any connection has ended this returns at once; on a time-out
    // with none ended it returns false.
    m_cond.wait_for(lock, timeout, [this] { return m_ended > 0; });
    return m_leftEarly > 0;
}

bool TrickleServer::hungUpWithin(int client, std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_stopping)
            return false;
        pollfd watch{client, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0)
            return false;
        // A poll time-out falls through to the next round, which then finds no time left and
        // returns false.
        if (ready == 0)
            continue;
        // Whatever the client still sends is dropped; an end of stream or an
        // error means it has gone.
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n <= 0 || (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return true;
    }
}

bool TrickleServer::trickle(int client)
{
    if (hungUpWithin(client, m_pace.hold))
        return false;
    std::size_t sent = 0;
    while (sent < m_reply.size()) {
        // The burst goes out as one send, with any partial send finished first, and then one byte
        // per send. With a 10-byte reply and burst 4 there is one 4-byte send and then six 1-byte
        // sends, with a step-long wait after the burst and after each byte but the last.
        const std::size_t piece = sent < m_pace.burst ? m_pace.burst - sent : 1;
        const ssize_t n = ::send(client, m_reply.data() + sent,
                                 std::min(piece, m_reply.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
        if (sent >= m_pace.burst && sent < m_reply.size() && hungUpWithin(client, m_pace.step))
            return false;
    }
    return true;
}

void TrickleServer::serve()
{
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        const bool whole = trickle(client);
        ::close(client);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_ended;
        if (!whole && !m_stopping)
            ++m_leftEarly;
        m_cond.notify_all();
    }
}

} // namespace ParceloraTest
