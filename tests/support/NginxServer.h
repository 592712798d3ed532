#pragma once

#include "ChildProcess.h"
#include "TestDelays.h"

#include <chrono>
#include <memory>
#include <string>

namespace ParceloraTest {

// nginx on 127.0.0.1 with its own configuration, logs and temp folders in a
// private folder. "/" serves root and accepts PUT (the dav module); extra is
// added to the server block as it stands.
class NginxServer
{
public:
    explicit NginxServer(const std::string& root, const std::string& extra = {}, int port = 0,
                         const std::string& listenSuffix = {});
    ~NginxServer();

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const;
    std::string accessLog() const;
    // nginx writes a request's log line after answering it.
    bool waitForLog(const std::string& fragment,
                    std::chrono::milliseconds timeout = TestDelays::Deadline) const;

private:
    std::string m_dir;
    int m_port;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace ParceloraTest
