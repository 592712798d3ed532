#pragma once

#include "ChildProcess.h"
#include "TestDelays.h"

#include <chrono>
#include <memory>
#include <string>

namespace ParceloraTest {

// A self-signed certificate for 127.0.0.1, made afresh in a private folder;
// throws when openssl fails.
struct ThrowAwayCertificate
{
    ThrowAwayCertificate();

    std::string certFile;
    std::string keyFile;
};

// nginx on 127.0.0.1 with its own configuration, logs and temp folders in a
// private folder. "/" serves root and accepts PUT (the dav module); extra is
// added to the server block as it stands.
class NginxServer
{
public:
    explicit NginxServer(const std::string& root, const std::string& extra = {}, int port = 0,
                         const std::string& listenSuffix = {});
    // An https server with the certificate; extra as above.
    NginxServer(const std::string& root, const ThrowAwayCertificate& certificate,
                const std::string& extra = {});
    ~NginxServer();

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return m_port; }
    // http, or https for a server with a certificate.
    std::string url(const std::string& path) const;
    std::string accessLog() const;
    // nginx writes a request's log line after answering it.
    bool waitForLog(const std::string& fragment,
                    std::chrono::milliseconds timeout = TestDelays::Deadline) const;

private:
    std::string m_dir;
    int m_port;
    std::string m_scheme = "http";
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace ParceloraTest
