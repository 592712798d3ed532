#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace UpdaterTest {

// nginx on 127.0.0.1 with its own configuration in a private folder, serving
// the files of www() and a few fixed answers:
//   /gz/...            files sent compressed and chunked (no length up front)
//   /redirect/<x>      302 to /files/<x>
//   /status500.xml     500 with an update document as its body
class NginxServer
{
public:
    NginxServer();
    ~NginxServer();

    std::string www() const { return m_dir + "/www"; }
    std::string url(const std::string& path) const;
    int port() const { return m_port; }

private:
    std::string m_dir;
    int m_port = 0;
    std::unique_ptr<ParceloraTest::ChildProcess> m_process;
};

} // namespace UpdaterTest
