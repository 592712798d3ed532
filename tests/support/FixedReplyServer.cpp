#include "FixedReplyServer.h"

#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ParceloraTest {

FixedReplyServer::FixedReplyServer(std::string reply) : m_reply(std::move(reply))
{
    m_fd = listenOnLoopback(m_port);
    m_thread = std::thread([this] { serve(); });
}

FixedReplyServer::~FixedReplyServer()
{
    // Unblocks accept() whether or not a client came.
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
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
        ++m_connections;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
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
