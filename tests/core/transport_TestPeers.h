#pragma once

#include "ChildProcess.h"
#include "NginxServer.h"
#include "TestEnvironment.h"

#include "velkaro/transport/Transfer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TransportTest {

using namespace std::chrono_literals;

// Reproducible bytes for test files.
std::string patternBytes(std::size_t size, unsigned seed);

// nginx and the port wait are shared with the other suites.
using ParceloraTest::NginxServer;
using ParceloraTest::waitForPort;

// tinyproxy on 127.0.0.1, in the foreground, with its own configuration.
class TinyProxy
{
public:
    explicit TinyProxy(const std::string& extraConfig = {});
    int port() const { return m_port; }
    std::string log() const;

private:
    std::string m_dir;
    int m_port;
    std::unique_ptr<ParceloraTest::ChildProcess> m_process;
};

// Collects the core's log lines while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    std::vector<std::string> lines() const;
    std::size_t count(const std::string& fragment) const;
    // Waits until at least n lines contain fragment.
    bool waitFor(const std::string& fragment, std::size_t n = 1,
                 std::chrono::milliseconds timeout = 30s) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<std::string> m_lines;
};

// Records a transport's events, for assertions and for waiting on them.
class EventLog
{
public:
    struct Event
    {
        std::string url;
        std::uint64_t offset;
        std::uint64_t size;
        Velkaro::Transfer::EventType type;
    };

    Velkaro::Transfer::EventFunction function();
    std::vector<Event> events() const;
    std::vector<Event> eventsOf(const std::string& url) const;
    // How many files have started and not yet ended, at most, over the run.
    int maxConcurrent() const;
    int started() const;
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& condition,
                 std::chrono::milliseconds timeout = 30s) const;
    // Called for every event before it is recorded.
    std::function<void(const Event&)> onEvent;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<Event> m_events;
    int m_running = 0;
    int m_maxRunning = 0;
    int m_started = 0;
};

// A writer into memory, with an optional gate that holds every write until
// the gate opens.
class MemorySink
{
public:
    explicit MemorySink(std::uint64_t size) : m_data(size, '\0') {}
    Velkaro::Writer writer();
    std::string data() const;
    std::uint64_t written() const;

    void close(bool closed);
    bool waitForWrite(std::chrono::milliseconds timeout = 30s) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::string m_data;
    std::uint64_t m_written = 0;
    bool m_closed = false;
};

} // namespace TransportTest
