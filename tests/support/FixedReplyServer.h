#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ParceloraTest {

// Answers every connection on 127.0.0.1 with the same raw bytes and closes it,
// for answers that no ordinary server gives (a range nobody asked for, a body
// without a length). A held server stands for a peer that stalls: it reads a
// request's head and then says nothing until the test releases it.
class FixedReplyServer
{
public:
    enum class Hold
    {
        No,
        UntilReleased,
    };

    explicit FixedReplyServer(std::string reply, Hold hold = Hold::No);
    ~FixedReplyServer();

    FixedReplyServer(const FixedReplyServer&) = delete;
    FixedReplyServer& operator=(const FixedReplyServer&) = delete;

    std::string url(const std::string& path) const;
    int port() const { return m_port; }
    int connections() const { return m_connections; }
    // Waits until n clients have connected.
    bool waitForConnections(int n, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Lets every held and later connection have its answer.
    void release();
    // Waits until n clients have hung up while they were held; false when
    // the time-out passed first.
    bool waitForHangUps(int n, std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    void serve();
    // While held: true when released, false when the client hung up.
    bool waitForRelease(int client);

    std::string m_reply;
    int m_fd = -1;
    int m_port = 0;
    // Readable once released.
    int m_release[2] = {-1, -1};
    std::atomic<bool> m_held;
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_hangUps = 0;
    std::thread m_thread;
};

} // namespace ParceloraTest
