#pragma once

#include "NginxServer.h"

#include <memory>
#include <string>

namespace UpdaterTest {

// The shared nginx fixture, serving the files of www() and a few fixed
// answers:
//   /gz/...            files sent compressed and chunked (no length up front)
//   /redirect/<x>      302 to /files/<x>
//   /status500.xml     500 with an update document as its body
class UpdateServer
{
public:
    UpdateServer();

    std::string www() const { return m_www; }
    std::string url(const std::string& path) const { return m_server->url(path); }
    int port() const { return m_server->port(); }

private:
    std::string m_www;
    std::unique_ptr<ParceloraTest::NginxServer> m_server;
};

} // namespace UpdaterTest
