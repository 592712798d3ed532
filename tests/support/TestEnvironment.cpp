#include "TestEnvironment.h"

#include "WaitUntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ParceloraTest {

namespace {
std::string g_root;
std::atomic<int> g_counter{0};

std::string makeDir(const std::string& path, mode_t mode)
{
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
}
} // namespace

void TestEnvironment::setUp()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/parcelora-test-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create the private test folder");
    g_root = tmpl;

    ::setenv("HOME", makeDir(g_root + "/home", 0700).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", makeDir(g_root + "/config", 0700).c_str(), 1);
    ::setenv("XDG_DATA_HOME", makeDir(g_root + "/data", 0700).c_str(), 1);
    ::setenv("XDG_CACHE_HOME", makeDir(g_root + "/cache", 0700).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", makeDir(g_root + "/run", 0700).c_str(), 1);
    ::setenv("TMPDIR", makeDir(g_root + "/tmp", 0700).c_str(), 1);
    ::setenv("PARCELORA_REGISTRY_ROOT", (g_root + "/registry").c_str(), 1);
    ::setenv("PARCELORA_FIREWALL", "none", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A proxy configured on the machine must not reroute loopback test traffic;
    // the proxy tests set these themselves.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

void TestEnvironment::tearDown()
{
    if (g_root.empty() || std::getenv("PARCELORA_KEEP_TEST_DIR"))
        return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

void TestEnvironment::resetUserFolders()
{
    for (const char* name : {"home", "config", "data", "cache", "registry"}) {
        const fs::path folder = fs::path(g_root) / name;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            fs::remove_all(entry.path(), ec);
    }
}

const std::string& TestEnvironment::root()
{
    return g_root;
}

std::string TestEnvironment::makeTempDir(const std::string& prefix)
{
    std::string path = g_root + "/cases/" + prefix + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(g_counter++);
    return makeDir(path, 0700);
}

namespace {

// Binds a TCP socket to 127.0.0.1:port (0: any) and returns the port it got,
// or 0 when the port is taken.
int bindLoopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof(addr);
    int bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        bound = ntohs(addr.sin_port);
    ::close(fd);
    return bound;
}

// The first port the kernel hands out on its own (for outgoing connections
// and for port 0).
int firstEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    if (!(range >> low) || low <= 0)
        low = 32768;
    return low;
}

} // namespace

int TestEnvironment::freeLoopbackPort()
{
    // A port of the kernel's own range can be taken, between this pick and
    // the server's bind, by any outgoing connection of the suites running in
    // parallel. Below that range a port is only ever taken on purpose.
    constexpr int FirstPort = 10000;
    const int last = firstEphemeralPort() - 1;
    if (last > FirstPort) {
        static std::mutex mutex;
        static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
        std::lock_guard<std::mutex> lock(mutex);
        std::uniform_int_distribution<int> pick(FirstPort, last);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int port = bindLoopback(pick(random));
            if (port != 0)
                return port;
        }
    }
    const int port = bindLoopback(0);
    if (port == 0)
        throw std::runtime_error("cannot find a free port");
    return port;
}

bool waitForPort(int port, std::chrono::milliseconds timeout)
{
    // Nothing announces that a server has started listening.
    return waitUntil(
        [port] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port));
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
            ::close(fd);
            return up;
        },
        timeout);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace ParceloraTest
