#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Holds many connections to a server the way a hostile client on another
// host would: some idle, some trickling request headers one byte a second;
// each is opened again a second after the server closes it.
class HostileClient
{
public:
    struct Counts
    {
        // Connected and not closed by the server, at the most at once.
        int mostHeld = 0;
        // Connections the server closed (or refused) so far.
        long closed = 0;
    };

    HostileClient(int port, const std::string& from, int idle, int slow);
    ~HostileClient();
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    Counts counts() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Slot
    {
        int fd = -1;
        bool slow = false;
        bool connected = false;
        // When to reconnect (closed) or drip the next byte (slow).
        Clock::time_point due;
    };

    void run();
    void open(Slot& slot);
    void drop(Slot& slot);

    int m_port;
    std::string m_from;
    int m_epoll = -1;
    std::vector<Slot> m_slots;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_held{0};
    std::atomic<int> m_mostHeld{0};
    std::atomic<long> m_closed{0};
    std::thread m_thread;
};
