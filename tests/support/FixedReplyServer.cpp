/*
 * A thread accepts one connection at a time on a loopback socket, reads the request up to the
 * blank line that ends its head, sends the fixed reply, half-closes and drains until the client
 * closes. When held, it first waits on a pipe that release() writes to, and counts clients that
 * hang up in the meantime. Both counters change under the mutex and wake the condition that the
 * wait methods block on. The destructor shuts the listening socket and releases, so the thread's
 * accept or poll returns before the join.
 */
#include "FixedReplyServer.h"

#include "LoopbackSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ParceloraTest {

FixedReplyServer::FixedReplyServer(std::string reply, Hold hold)
    : m_reply(std::move(reply)), m_held(hold == Hold::UntilReleased)
{
    // The pipe exists before the thread starts, because serve() may poll its read end at once.
    if (::pipe2(m_release, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    m_fd = listenOnLoopback(m_port);
    // Started last, so m_fd and m_port are already set when serve() runs.
    m_thread = std::thread([this] { serve(); });
}

FixedReplyServer::~FixedReplyServer()
{
    // Unblocks accept() whether or not a client came, and a held client.
    ::shutdown(m_fd, SHUT_RDWR);
    // Comes after the shutdown, so a held client's poll sees the pipe readable and the thread can
    // reach accept, which now fails.
    release();
    // Joined before the descriptors close, so the thread never touches a closed descriptor number.
    m_thread.join();
    ::close(m_fd);
    ::close(m_release[0]);
    ::close(m_release[1]);
}

void FixedReplyServer::release()
{
    // The exchange makes only the first call write. Nothing reads the byte, so the pipe stays
    // readable for every held client, and later connections see m_held false and skip waiting.
    if (m_held.exchange(false)) {
        const char byte = 1;
        (void)!::write(m_release[1], &byte, 1);
    }
}

bool FixedReplyServer::waitForConnections(int n, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] { return m_connections >= n; });
}

bool FixedReplyServer::waitForHangUps(int n, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] { return m_hangUps >= n; });
}

bool FixedReplyServer::waitForRelease(int client)
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_release[0], POLLIN, 0}};
        // A failed poll, as on EINTR, is retried. There is no time-out: only a release or a
        // hang-up ends the wait.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Release is checked first, so a client that sent data just as the release came still gets
        // the reply.
        if (fds[1].revents & POLLIN)
            return true;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A request body may still come in; the end of the stream is the
            // client giving up.
            if (::recv(client, buffer, sizeof(buffer), 0) <= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_hangUps;
                m_cond.notify_all();
                return false;
            }
        }
    }
}

std::string FixedReplyServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void FixedReplyServer::serve()
{
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
            m_cond.notify_all();
        }
        std::string request;
        char buffer[4096];
        // A head split over two recv calls is joined here. A client that closes first ends the
        // loop, and the reply is still attempted.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        if (m_held.load() && !waitForRelease(client)) {
            ::close(client);
            continue;
        }
        size_t sent = 0;
        while (sent < m_reply.size()) {
            // The client may hang up early; that must not end the process.
            const ssize_t n =
                ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
        }
        ::close(client);
    }
}

} // namespace ParceloraTest
