#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace UpdaterTest {

// Answers every connection on 127.0.0.1 with a 200 whose body never ends:
// the head (with the extra headers given), then bytes for as long as the
// client reads them or until the server is stopped. A paced server pauses
// after every 256 KiB.
class EndlessServer
{
public:
    explicit EndlessServer(std::string extraHeaders = {},
                           std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    ~EndlessServer();

    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    int port() const { return m_port; }
    long long bytesSent() const { return m_sent; }
    // Clients that went away before the body ended.
    int hangUps() const { return m_hangUps; }
    // Closes the connection where the body stands.
    void stop() { m_stopping = true; }

private:
    void serve();
    void answer(int client);

    std::string m_head;
    std::chrono::milliseconds m_pause;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<long long> m_sent{0};
    std::atomic<int> m_hangUps{0};
    std::thread m_thread;
};

} // namespace UpdaterTest
