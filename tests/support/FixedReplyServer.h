#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace ParceloraTest {

// Answers every connection on 127.0.0.1 with the same raw bytes and closes it,
// for answers that no ordinary server gives (a range nobody asked for, a body
// without a length).
class FixedReplyServer
{
public:
    explicit FixedReplyServer(std::string reply);
    ~FixedReplyServer();

    FixedReplyServer(const FixedReplyServer&) = delete;
    FixedReplyServer& operator=(const FixedReplyServer&) = delete;

    std::string url(const std::string& path) const;
    int connections() const { return m_connections; }

private:
    void serve();

    std::string m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace ParceloraTest
