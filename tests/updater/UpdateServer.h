#pragma once

#include "NginxServer.h"

#include <memory>
#include <string>

namespace UpdaterTest {

// The shared nginx fixture, serving the files of www() and a few fixed
// answers:
//   /gz/...            files sent compressed and chunked (no length up front)
//   /drip/...          files whose first 512 bytes go out at once, the rest
//                      at one byte a second
//   /raw/...           the answer of the plain server at rawBackend, passed
//                      on as it comes; one without a length ends where the
//                      connection does
//   /redirect/<x>      302 to /files/<x>
//   /status500.xml     500 with an update document as its body
// Over https it presents a throw-away certificate for 127.0.0.1 that clients
// trust only when they are given caFile().
class UpdateServer
{
public:
    enum class Scheme
    {
        Http,
        Https
    };

    // rawBackend: "http://127.0.0.1:PORT" of the server behind /raw/, if any.
    explicit UpdateServer(Scheme scheme = Scheme::Http, const std::string& rawBackend = {});

    std::string www() const { return m_www; }
    std::string url(const std::string& path) const;
    int port() const { return m_server->port(); }
    std::string accessLog() const { return m_server->accessLog(); }
    // The certificate to trust; empty over http.
    std::string caFile() const { return m_caFile; }

private:
    std::string m_www;
    std::string m_caFile;
    int m_port = 0;
    std::string m_scheme;
    std::unique_ptr<ParceloraTest::NginxServer> m_server;
};

} // namespace UpdaterTest
