#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace TransportTest {

// One TCP connection to a local server, written byte for byte by the test:
// the hostile peer that sends what no HTTP library would (lying ranges, NUL
// bytes, headers that never end) and reads the answers raw. It can connect
// from any loopback address, so a test can play several hosts at once.
class RawClient
{
public:
    struct Response
    {
        // 0 when no status line arrived.
        int status = 0;
        // Header names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
        // The server closed the connection after (or instead of) answering.
        bool closed = false;

        // The value of a header (name in lower case); empty when absent.
        std::string header(const std::string& name) const
        {
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };

    explicit RawClient(int port, const std::string& from = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_fd >= 0 && m_connected; }
    int fd() const { return m_fd; }
    // False once the connection refuses more bytes.
    bool send(const std::string& bytes);
    // Reads one answer; its body by Content-Length, or up to the close.
    Response read(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until the server ended the connection (end of stream or reset).
    bool waitClosed(std::chrono::milliseconds timeout);
    // The connection was ended by the server, as far as can be seen now.
    bool closedNow();

    // A request with the given extra header lines ("Name: value") and body;
    // Content-Length is added for a body unless a header names a length or
    // an encoding.
    static std::string request(const std::string& method, const std::string& target,
                               const std::vector<std::string>& headers = {},
                               const std::string& body = {});
    // Waits until at least n of the clients were ended by the server; how
    // many were.
    static std::size_t waitUntilClosed(const std::vector<RawClient*>& clients, std::size_t n,
                                       std::chrono::milliseconds timeout);
    // Request, read the answer, close.
    static Response exchange(int port, const std::string& bytes,
                             const std::string& from = "127.0.0.1");

private:
    // Fills the buffer until it holds n bytes or the stream ends.
    bool fill(std::size_t n, std::chrono::steady_clock::time_point deadline);
    bool fillLine(std::string& line, std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    bool m_connected = false;
    bool m_eof = false;
    std::string m_buffer;
};

} // namespace TransportTest
