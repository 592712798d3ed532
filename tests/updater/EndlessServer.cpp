/*
 * Runs a test HTTP server on loopback whose answer never ends. A background thread accepts one
 * connection at a time, reads the request head, sends the head, then sends 256 KiB blocks with a
 * pause between them until stop() is called or a send fails. A failed send counts as a hang-up.
 * The byte count, hang-up count and stop flag are atomic, so the test thread can read them while
 * the server runs. The destructor stops the thread before closing the listening socket.
 */
#include "EndlessServer.h"

#include "LoopbackSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace UpdaterTest {

EndlessServer::EndlessServer(std::string extraHeaders, std::chrono::milliseconds pause)
    : m_head("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + extraHeaders +
             "Connection: close\r\n\r\n"),
      m_pause(pause)
{
    m_fd = ParceloraTest::listenOnLoopback(m_port);
    // Started last, so the listening socket and the head are set before serve() runs.
    m_thread = std::thread([this] { serve(); });
}

EndlessServer::~EndlessServer()
{
    m_stopping = true;
    // Unblocks accept().
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
}

void EndlessServer::serve()
{
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Reached after shutdown in the destructor, or on any accept error; either way the thread
        // ends.
        if (client < 0)
            return;
        answer(client);
        ::close(client);
    }
}

void EndlessServer::answer(int client)
{
    std::string request;
    char buffer[4096];
    // Reads only up to the blank line that ends the head. A client that closes earlier gets no
    // answer and is not counted as a hang-up.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
    // would end the whole test process.
    if (::send(client, m_head.data(), m_head.size(), MSG_NOSIGNAL) < 0)
        return;
    const std::vector<char> block(256 * 1024, 'x');
    // stop() ends the body here without counting a hang-up; serve() then closes the connection.
    while (!m_stopping) {
        const ssize_t sent = ::send(client, block.data(), block.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            ++m_hangUps;
            return;
        }
        // Adds the bytes the kernel accepted, which may be fewer than a full block.
        m_sent += sent;
        std::this_thread::sleep_for(m_pause);
    }
}

} // namespace UpdaterTest
