/*
 * Implements the shared test peers: reproducible byte patterns, a tinyproxy child with its own
 * configuration and log, and recorders that the core under test calls from its own threads.
 * LogCapture, EventLog and MemorySink each guard their state with a mutex and notify a condition
 * variable on every change, so a test thread can block in a waitFor until a condition holds or the
 * timeout passes. A static object at the end runs libcurl's global set-up once, at load time.
 */
#include "transport_TestPeers.h"

#include "TestEnvironment.h"

#include "velkaro/runtime/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <thread>

namespace TransportTest {

using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;

// A fixed seed gives the same bytes on every run, so a test can regenerate and compare. Each byte
// is the low 8 bits of one generator output.
std::string patternBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TinyProxy::TinyProxy(const std::string& extraConfig)
    : m_dir(TestEnvironment::makeTempDir("tinyproxy")), m_port(TestEnvironment::freeLoopbackPort())
{
    // The proxy listens on and admits only the loopback address and logs into its own temp
    // directory. extraConfig is appended last, so a test can add directives after the defaults.
    const std::string conf = "Port " + std::to_string(m_port) +
                             "\n"
                             "Listen 127.0.0.1\n"
                             "Timeout 60\n"
                             "Allow 127.0.0.1\n"
                             "LogLevel Connect\n"
                             "LogFile \"" +
                             m_dir + "/tinyproxy.log\"\n" + extraConfig;
    ParceloraTest::writeFile(m_dir + "/tinyproxy.conf", conf);
    m_process = std::make_unique<ChildProcess>(
        "tinyproxy", std::vector<std::string>{"-d", "-c", m_dir + "/tinyproxy.conf"});
    // If the port never opens, the child's stderr goes into the exception message.
    if (!waitForPort(m_port))
        throw std::runtime_error("tinyproxy did not start: " + m_process->stderrText());
}

std::string TinyProxy::log() const
{
    return ParceloraTest::readFile(m_dir + "/tinyproxy.log");
}

LogCapture::LogCapture()
{
    // A null text is recorded as an empty line. The destructor installs empty hooks again, ending
    // the collection.
    Velkaro::installLogHooks(
        [this](int, const char* text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(text ? text : "");
            m_cond.notify_all();
        },
        {});
}

LogCapture::~LogCapture()
{
    Velkaro::installLogHooks({}, {});
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::size_t LogCapture::count(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& line : m_lines) {
        if (line.find(fragment) != std::string::npos)
            ++n;
    }
    return n;
}

bool LogCapture::waitFor(const std::string& fragment, std::size_t n,
                         std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate recounts every line on each wake-up, so n counts all matching lines, not only
    // new ones; if enough already match, it returns true at once.
    return m_cond.wait_for(lock, timeout, [&] {
        std::size_t found = 0;
        for (const auto& line : m_lines) {
            if (line.find(fragment) != std::string::npos)
                ++found;
        }
        return found >= n;
    });
}

Velkaro::Transfer::EventFunction EventLog::function()
{
    // onEvent runs before the lock is taken, so it can act on the transport, e.g. cancel it,
    // without holding the log's mutex. The event is recorded either way.
    return [this](const std::string& url, std::uint64_t offset, std::uint64_t size,
                  Velkaro::Transfer::EventType type) {
        Event event{url, offset, size, type};
        if (onEvent)
            onEvent(event);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Start raises the running count and its maximum, while End or Refused lowers it; two
        // files that overlap give a maximum of 2.
        if (type == Velkaro::Transfer::EventStart) {
            ++m_started;
            m_maxRunning = std::max(m_maxRunning, ++m_running);
        } else if (type == Velkaro::Transfer::EventEnd || type == Velkaro::Transfer::EventRefused) {
            --m_running;
        }
        m_events.push_back(event);
        m_cond.notify_all();
    };
}

std::vector<EventLog::Event> EventLog::events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// Filters a copy taken through events(), so the lock is not held during the loop.
std::vector<EventLog::Event> EventLog::eventsOf(const std::string& url) const
{
    std::vector<Event> result;
    for (const auto& event : events()) {
        if (event.url == url)
            result.push_back(event);
    }
    return result;
}

int EventLog::maxConcurrent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maxRunning;
}

int EventLog::started() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

bool EventLog::waitFor(const std::function<bool(const std::vector<Event>&)>& condition,
                       std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] { return condition(m_events); });
}

Velkaro::Writer MemorySink::writer()
{
    // Each write first blocks while the gate is shut by close(true). It then fails with -1 if it
    // would reach past the size given at construction, so the data never grows; with size 1000,
    // 100 bytes at offset 950 fail.
    return [this](const char* data, std::uint64_t offset, std::uint32_t length) -> int {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [&] { return !m_closed; });
        if (offset + length > m_data.size())
            return -1;
        // Bytes replace the data in place at their offset. written adds every accepted length, so
        // overlapping writes count twice.
        m_data.replace(offset, length, data, length);
        m_written += length;
        m_cond.notify_all();
        return static_cast<int>(length);
    };
}

std::string MemorySink::data() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

std::uint64_t MemorySink::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

// close(false) reopens the gate and wakes the writes held in writer().
void MemorySink::close(bool closed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = closed;
    m_cond.notify_all();
}

bool MemorySink::waitForWrite(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] { return m_written > 0; });
}

} // namespace TransportTest

#include <curl/curl.h>

namespace {
// libcurl's global set-up is the task runtime's job in the program; tests that
// drive transports without a task do it once here.
struct CurlGlobal
{
    // Runs during static initialisation, before main and so before any test creates a transfer.
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
} g_curlGlobal;
} // namespace
