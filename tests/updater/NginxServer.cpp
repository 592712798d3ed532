/*
 * Starts nginx on a free loopback port, with a configuration written into a private temporary
 * folder, to serve www() plus compressed, redirect and fixed-500 locations. The constructor
 * creates the folders, writes nginx.conf and launches nginx in the foreground as a ChildProcess
 * held in m_process. It then blocks until the port accepts a connection, and throws if nginx exits
 * first or 30 seconds pass.
 */
#include "NginxServer.h"

#include "TestEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace UpdaterTest {

using ParceloraTest::TestEnvironment;

namespace {

bool accepts(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

NginxServer::NginxServer()
{
    m_dir = TestEnvironment::makeTempDir("nginx");
    // The www folders exist before nginx starts, so tests can place files in them at any time.
    std::filesystem::create_directories(www() + "/files");
    std::filesystem::create_directories(www() + "/gz");
    // Must come before building the configuration, because url() below reads m_port for the
    // status500 body.
    m_port = TestEnvironment::freeLoopbackPort();
    const std::string& d = m_dir;
    std::string conf;
    // Tests may run as root; nginx then needs to be told to stay root.
    if (::geteuid() == 0)
        conf += "user root;\n";
    // Every path nginx writes (logs, pid, temporary folders) points into d, so nothing goes to
    // system locations. With the master process off and one worker, nginx runs as a single
    // process.
    conf += "master_process off;\n"
            "worker_processes 1;\n"
            "error_log " +
            d +
            "/error.log;\n"
            "pid " +
            d +
            "/nginx.pid;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log " +
            d +
            "/access.log;\n"
            "  client_body_temp_path " +
            d +
            "/client_body;\n"
            "  proxy_temp_path " +
            d +
            "/proxy;\n"
            "  fastcgi_temp_path " +
            d +
            "/fastcgi;\n"
            "  uwsgi_temp_path " +
            d +
            "/uwsgi;\n"
            "  scgi_temp_path " +
            d +
            "/scgi;\n"
            "  default_type application/octet-stream;\n"
            "  server {\n"
            "    listen 127.0.0.1:" +
            std::to_string(m_port) +
            ";\n"
            "    root " +
            www() +
            ";\n"
            "    location /gz/ { gzip on; gzip_types *; gzip_min_length 0; }\n"
            "    location /redirect/ { rewrite ^/redirect/(.*)$ /files/$1 redirect; }\n"
            "    location = /status500.xml {\n"
            "      default_type text/xml;\n"
            "      return 500 '<Update><Location>" +
            url("/files/setup.sh") +
            "</Location></Update>';\n"
            "    }\n"
            "  }\n"
            "}\n";
    ParceloraTest::writeFile(d + "/nginx.conf", conf);
    // "-e" sends even early startup errors to d/error.log. "daemon off;" keeps nginx in the
    // foreground, so the child is nginx itself and waitForExit reports its end.
    m_process = std::make_unique<ParceloraTest::ChildProcess>(
        "/usr/sbin/nginx", std::vector<std::string>{"-p", d, "-c", d + "/nginx.conf", "-e",
                                                    d + "/error.log", "-g", "daemon off;"});
    // Wait for the port, not for a time: nginx prints nothing when ready.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts(m_port)) {
        // A zero timeout only polls. An early exit, such as from a bad configuration or a taken
        // port, is reported with the contents of error.log.
        if (m_process->waitForExit(std::chrono::milliseconds(0)))
            throw std::runtime_error("nginx ended: " + ParceloraTest::readFile(d + "/error.log"));
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("nginx did not start");
        // Probes every 5 ms, so the 30-second deadline allows about 6000 attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

NginxServer::~NginxServer() = default;

std::string NginxServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace UpdaterTest
