/*
 * Runs nginx as a child with a configuration written into a fresh temporary folder, waits for its
 * port to answer, and reads its access log from that folder. The https constructor delegates to
 * the plain one with the certificate lines placed before extra, port 0 and the " ssl" listen
 * suffix, then sets the scheme. ThrowAwayCertificate makes a self-signed key and certificate with
 * openssl.
 */
#include "NginxServer.h"

#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <unistd.h>

#include <stdexcept>

namespace ParceloraTest {

ThrowAwayCertificate::ThrowAwayCertificate()
{
    const std::string dir = TestEnvironment::makeTempDir("tls");
    certFile = dir + "/cert.pem";
    keyFile = dir + "/key.pem";
    const ChildProcess::Result made =
        ChildProcess::run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                      keyFile, "-out", certFile, "-days", "2", "-subj",
                                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (made.exitCode != 0)
        throw std::runtime_error("openssl could not make a certificate: " + made.err);
}

NginxServer::NginxServer(const std::string& root, const ThrowAwayCertificate& certificate,
                         const std::string& extra)
    : NginxServer(root,
                  "    ssl_certificate " + certificate.certFile + ";\n" +
                      "    ssl_certificate_key " + certificate.keyFile + ";\n" + extra,
                  0, " ssl")
{
    m_scheme = "https";
}

NginxServer::NginxServer(const std::string& root, const std::string& extra, int port,
                         const std::string& listenSuffix)
    : m_dir(TestEnvironment::makeTempDir("nginx")),
      m_port(port ? port : TestEnvironment::freeLoopbackPort())
{
    const std::string& d = m_dir;
    std::string conf;
    // Tests may run as root; nginx then has to be told to stay root.
    if (::geteuid() == 0)
        conf += "user root;\n";
    // The pid file, the logs and every temp path point into d, so nginx writes nothing to its
    // default places. client_max_body_size 0 removes the size limit on PUT bodies, and
    // create_full_put_path makes missing folders.
    conf += "worker_processes 1;\n"
            "pid " +
            d +
            "/nginx.pid;\n"
            "error_log " +
            d +
            "/error.log info;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "  access_log " +
            d +
            "/access.log;\n"
            "  client_body_temp_path " +
            d +
            "/body;\n"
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
            std::to_string(m_port) + listenSuffix +
            ";\n"
            "    root " +
            root +
            ";\n"
            "    client_max_body_size 0;\n"
            "    location / { dav_methods PUT; create_full_put_path on; }\n" +
            extra +
            "  }\n"
            "}\n";
    writeFile(d + "/nginx.conf", conf);
    // "daemon off;" keeps nginx in the foreground as this child, so destroying the ChildProcess
    // ends it. -e sends errors from before the configuration is read to the private log.
    m_process = std::make_unique<ChildProcess>(
        "/usr/sbin/nginx", std::vector<std::string>{"-p", d, "-c", d + "/nginx.conf", "-e",
                                                    d + "/error.log", "-g", "daemon off;"});
    // nginx prints nothing when it is ready: wait for its port instead.
    if (!waitForPort(m_port))
        throw std::runtime_error("nginx did not start: " + m_process->stderrText() +
                                 readFile(d + "/error.log"));
}

// Destroying m_process kills nginx.
NginxServer::~NginxServer() = default;

std::string NginxServer::url(const std::string& path) const
{
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string NginxServer::accessLog() const
{
    return readFile(m_dir + "/access.log");
}

bool NginxServer::waitForLog(const std::string& fragment, std::chrono::milliseconds timeout) const
{
    // Rereads the whole log on each check, because nginx appends a line only after it has
    // answered.
    return waitUntil([&] { return accessLog().find(fragment) != std::string::npos; }, timeout);
}

} // namespace ParceloraTest
