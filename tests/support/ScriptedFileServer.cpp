/*
 * Runs a scripted HTTP server on loopback. The constructor opens a listening socket and starts a
 * thread whose run() loop accepts one connection at a time and passes it to answer(). answer()
 * reads the request head, records it under its path, and sends the scripted pieces, or a 404 when
 * the path has none. serve() and requests() share both maps with that thread under m_mutex.
 */
#include "ScriptedFileServer.h"

#include "LoopbackSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ParceloraTest {

namespace {

// Loops because send may take only part of the buffer. It returns false on the first error or
// zero-byte send, which makes the caller stop the answer.
bool sendAll(int client, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The client may hang up early; that must not end the process.
        const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

ScriptedFileServer::ScriptedFileServer()
{
    m_fd = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

// Shutting the listening socket makes the thread's accept4 fail, so run() returns; the join must
// come before the close.
ScriptedFileServer::~ScriptedFileServer()
{
    // Unblocks accept().
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
}

void ScriptedFileServer::serve(const std::string& path, Answer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[path] = std::move(answer);
}

std::string ScriptedFileServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<ScriptedFileServer::Request> ScriptedFileServer::requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_requests.find(path);
    return it == m_requests.end() ? std::vector<Request>() : it->second;
}

std::string ScriptedFileServer::reply(int status, const std::string& body, long long length,
                                      const std::string& extraHeaders)
{
    // Example: body "abc" with length 10 announces Content-Length: 10 but sends three bytes; with
    // the default -1 it announces 3.
    const long long announced = length < 0 ? static_cast<long long>(body.size()) : length;
    return "HTTP/1.1 " + std::to_string(status) +
           " Scripted\r\nContent-Length: " + std::to_string(announced) + "\r\n" + extraHeaders +
           "Connection: close\r\n\r\n" + body;
}

void ScriptedFileServer::run()
{
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        answer(client);
        ::shutdown(client, SHUT_WR);
        char buffer[4096];
        while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
        }
        ::close(client);
    }
}

void ScriptedFileServer::answer(int client)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // The path is the request line's second word: for "GET /a HTTP/1.1", start is 4 and the path
    // is "/a".
    const std::size_t start = head.find(' ') + 1;
    const std::string path = head.substr(start, head.find(' ', start) - start);
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests[path].push_back({head, lowerCase(head).find("\r\nrange:") != std::string::npos});
        auto it = m_answers.find(path);
        if (it == m_answers.end()) {
            sendAll(client, reply(404, std::string()));
            return;
        }
        answer = it->second;
    }
    for (const Piece& piece : answer) {
        // A hook returning false ends the answer with only the earlier pieces sent, and run() then
        // closes the connection.
        if (piece.before && !piece.before())
            return;
        if (!sendAll(client, piece.bytes))
            return;
    }
}

} // namespace ParceloraTest
