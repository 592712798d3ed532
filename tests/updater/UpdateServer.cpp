/*
 * Builds the shared nginx fixture by creating a temporary www folder with files, gz and drip
 * subfolders. Over https it first makes a self-signed certificate with openssl. It then composes
 * the location blocks and hands them, with m_port, to an NginxServer that it owns. rawPath and
 * chunkedPath build paths that the regex locations map back to a loopback port.
 */
#include "UpdateServer.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <stdexcept>

namespace UpdaterTest {

using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;

// m_port and m_scheme are set in the initializer list, so url() can be used while the locations
// are composed below.
UpdateServer::UpdateServer(Scheme scheme)
    : m_www(TestEnvironment::makeTempDir("www")), m_port(TestEnvironment::freeLoopbackPort()),
      m_scheme(scheme == Scheme::Https ? "https" : "http")
{
    std::filesystem::create_directories(m_www + "/files");
    std::filesystem::create_directories(m_www + "/gz");
    std::filesystem::create_directories(m_www + "/drip");
    std::string tls;
    if (scheme == Scheme::Https) {
        const std::string certDir = TestEnvironment::makeTempDir("tls");
        const auto made = ChildProcess::run(
            "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        certDir + "/key.pem", "-out", certDir + "/cert.pem", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (made.exitCode != 0)
            throw std::runtime_error("cannot make a certificate: " + made.err);
        m_caFile = certDir + "/cert.pem";
        tls = "    ssl_certificate " + m_caFile + ";\n    ssl_certificate_key " + certDir +
              "/key.pem;\n";
    }
    const std::string locations =
        tls + "    location /gz/ { gzip_static on; }\n" +
        "    location /drip/ { limit_rate 1; limit_rate_after 512; }\n" +
        "    location ~ ^/raw/(\\d+)(/.*)$ {\n" +
        "      proxy_pass http://127.0.0.1:$1$2; proxy_buffering off;\n" +
        "      chunked_transfer_encoding off;\n    }\n" +
        "    location ~ ^/chunked/(\\d+)(/.*)$ {\n" +
        "      proxy_pass http://127.0.0.1:$1$2; proxy_buffering off;\n    }\n" +
        "    location /redirect/ { rewrite ^/redirect/(.*)$ /files/$1 redirect; }\n" +
        "    location = /status500.xml {\n" + "      default_type text/xml;\n" +
        "      return 500 '<Update><Location>" + url("/files/setup.sh") +
        "</Location></Update>';\n    }\n";
    m_server = std::make_unique<ParceloraTest::NginxServer>(m_www, locations, m_port,
                                                            scheme == Scheme::Https ? " ssl" : "");
}

std::string UpdateServer::rawPath(int port, const std::string& path)
{
    // rawPath(8081, "/x") gives "/raw/8081/x". The path needs its leading slash to match the (/.*)
    // part of the location regex.
    return "/raw/" + std::to_string(port) + path;
}

std::string UpdateServer::chunkedPath(int port, const std::string& path)
{
    return "/chunked/" + std::to_string(port) + path;
}

std::string UpdateServer::url(const std::string& path) const
{
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace UpdaterTest
