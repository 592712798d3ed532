#pragma once

#include "NginxServer.h"

#include <memory>
#include <string>

namespace UpdaterTest {

// The shared nginx fixture, serving the files of www() and a few fixed
// answers:
//   /gz/<x>            <x>.gz as <x> compressed, with its length, to clients
//                      that take it; <x> itself to others
//   /drip/...          files whose first 512 bytes go out at once, the rest
//                      at one byte a second
//   /raw/<port>/...    the answer of the plain server on that loopback port,
//                      passed on as it comes; one without a length ends where
//                      the connection does
//   /chunked/<port>/...  that answer, when it has no length, sent on chunked
//                      with a proper end where the server's own answer ends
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

    explicit UpdateServer(Scheme scheme = Scheme::Http);

    // The paths under which the answers of the server at port are passed on.
    static std::string rawPath(int port, const std::string& path);
    static std::string chunkedPath(int port, const std::string& path);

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
