/*
 * Implements the raw test client: a loopback TCP socket bound to a chosen source address, a
 * blocking send loop, and a read side built on one byte buffer that lives across calls. fill()
 * polls and receives into m_buffer until it holds a byte count, the deadline passes or the stream
 * ends. fillLine() cuts CRLF lines out of that buffer, and read() uses both to parse a status
 * line, headers and a body, leaving any bytes past the body for the next read. Once m_eof is set
 * it stays set and ends every later wait.
 */
#include "transport_RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace TransportTest {

using Clock = std::chrono::steady_clock;

RawClient::RawClient(int port, const std::string& from)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // Many of these may be open at once: their ports must not keep servers
    // of parallel test processes from binding theirs.
    const int reuse = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect blocks here; m_connected records only whether it succeeded.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0;
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Loops because send may take fewer bytes than offered. MSG_NOSIGNAL makes a closed peer give an
// error instead of raising SIGPIPE, which would end the test process.
bool RawClient::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero or negative result other than EINTR means the peer refused more bytes; the rest
        // stays unsent and the caller sees false.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns true only if the buffer reaches n bytes. The deadline is shared by successive calls, so
// the time left is recomputed each round and clamped to zero, which turns poll into a check that
// does not wait once the deadline has passed.
bool RawClient::fill(std::size_t n, Clock::time_point deadline)
{
    char chunk[65536];
    while (m_buffer.size() < n && !m_eof) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll result of 0 is the deadline passing. That returns false without setting m_eof, so
        // the connection still counts as open.
        if (ready <= 0)
            return false;
        const ssize_t got = ::recv(m_fd, chunk, sizeof(chunk), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // recv gives 0 on an orderly close and a negative value on a reset; both mark the end of
        // stream for good, which stops every later fill and read from waiting.
        if (got <= 0) {
            m_eof = true;
            break;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return m_buffer.size() >= n;
}

// Each round asks fill for one byte more than is held, so it waits only for new data. The line
// excludes its CRLF, and both are removed from the buffer. On end of stream or deadline, a partial
// line stays buffered and false is returned.
bool RawClient::fillLine(std::string& line, Clock::time_point deadline)
{
    for (;;) {
        const std::size_t end = m_buffer.find("\r\n");
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            return true;
        }
        if (m_eof || !fill(m_buffer.size() + 1, deadline))
            return false;
    }
}

RawClient::Response RawClient::read(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    Response response;
    std::string line;
    // Only a line such as "HTTP/1.1 200 OK" counts: the code starts at character 9, so atoi yields
    // 200, and at least 12 characters means all three digits are present. Anything else leaves
    // status 0.
    if (fillLine(line, deadline) && line.rfind("HTTP/1.", 0) == 0 && line.size() >= 12)
        response.status = std::atoi(line.c_str() + 9);
    // Headers end at the empty line. A status of 0 skips header and body reading, so a garbled
    // answer comes back with status 0 and an empty body.
    while (response.status != 0 && fillLine(line, deadline) && !line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ')
            ++value;
        // Only leading spaces are trimmed from the value; a repeated header keeps its last value.
        response.headers[name] = line.substr(value);
    }
    if (response.status != 0) {
        auto length = response.headers.find("content-length");
        if (length != response.headers.end()) {
            // The body is taken as at most n bytes, so bytes of a following answer stay buffered;
            // if the stream ends or time runs out early, the body is whatever arrived.
            const std::size_t n = std::strtoull(length->second.c_str(), nullptr, 10);
            fill(n, deadline);
            response.body = m_buffer.substr(0, std::min(n, m_buffer.size()));
            m_buffer.erase(0, response.body.size());
        } else {
            // With no length, fill(SIZE_MAX) can stop only at end of stream or the deadline, and
            // the whole buffer becomes the body.
            fill(SIZE_MAX, deadline);
            response.body.swap(m_buffer);
        }
    }
    response.closed = m_eof;
    return response;
}

// Discards incoming data while it waits, since only the close matters. Returns false only when the
// deadline passes with the stream still open.
bool RawClient::waitClosed(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!m_eof) {
        m_buffer.clear();
        if (!fill(1, deadline) && !m_eof)
            return false;
    }
    return true;
}

bool RawClient::closedNow()
{
    return waitClosed(std::chrono::milliseconds(0));
}

// Each round rechecks every client without waiting and then polls the ones still open until data,
// a close or the deadline arrives. The poll result is ignored because the next round rechecks. On
// timeout the returned count may be below n.
std::size_t RawClient::waitUntilClosed(const std::vector<RawClient*>& clients, std::size_t n,
                                       std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t closed = 0;
        std::vector<pollfd> open;
        for (RawClient* client : clients) {
            if (client->closedNow())
                ++closed;
            else
                open.push_back({client->m_fd, POLLIN, 0});
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (closed >= n || left <= 0 || open.empty())
            return closed;
        ::poll(open.data(), open.size(), static_cast<int>(left));
    }
}

std::string RawClient::request(const std::string& method, const std::string& target,
                               const std::vector<std::string>& headers, const std::string& body)
{
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    bool sized = false;
    for (const std::string& header : headers) {
        text += header + "\r\n";
        std::string lower = header;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Names are compared in lower case, so "content-length: 5" also counts as naming a length.
        sized = sized || lower.rfind("content-length:", 0) == 0 ||
                lower.rfind("transfer-encoding:", 0) == 0;
    }
    // A PUT always gets a length, "Content-Length: 0" when empty, so the server sees an empty body
    // rather than none.
    if (!sized && (!body.empty() || method == "PUT"))
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// The client is destroyed on return, which closes the connection; a failed connect or send gives a
// default Response with status 0.
RawClient::Response RawClient::exchange(int port, const std::string& bytes, const std::string& from)
{
    RawClient client(port, from);
    if (!client.connected() || !client.send(bytes))
        return {};
    return client.read();
}

} // namespace TransportTest
