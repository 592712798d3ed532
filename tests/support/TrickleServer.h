#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ParceloraTest {

// A peer that is slow on purpose: for every connection on 127.0.0.1 it reads
// the request headers, holds the connection for a while without a word, then
// sends its reply a few bytes at a time with a pause between them. It notes
// whether the client hung up before the reply was out, which is what a client
// with time limits does.
class TrickleServer
{
public:
    struct Pace
    {
        // Silence after the request arrived.
        std::chrono::milliseconds hold{0};
        // This many bytes of the reply go out at once, without a pause.
        std::size_t burst = 0;
        // Then one byte per step.
        std::chrono::milliseconds step{0};
    };

    TrickleServer(std::string reply, Pace pace);
    ~TrickleServer();

    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    std::string url(const std::string& path) const;

    // Waits until a connection has ended; true when the client hung up before
    // the whole reply was sent.
    bool clientLeftEarly(std::chrono::milliseconds timeout = std::chrono::seconds(120));

private:
    void serve();
    // Sends the reply at the pace; false when the client went away first.
    bool trickle(int client);
    // Waits up to duration for the client to hang up; true when it did.
    bool hungUpWithin(int client, std::chrono::milliseconds duration);

    std::string m_reply;
    Pace m_pace;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_ended = 0;
    int m_leftEarly = 0;
    std::thread m_thread;
};

} // namespace ParceloraTest
