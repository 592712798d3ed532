#include "UpdateServer.h"

#include "TestEnvironment.h"

#include <filesystem>

namespace UpdaterTest {

using ParceloraTest::TestEnvironment;

UpdateServer::UpdateServer() : m_www(TestEnvironment::makeTempDir("www"))
{
    std::filesystem::create_directories(m_www + "/files");
    std::filesystem::create_directories(m_www + "/gz");
    const int port = TestEnvironment::freeLoopbackPort();
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    const std::string locations =
        "    location /gz/ { gzip on; gzip_types *; gzip_min_length 0; }\n"
        "    location /redirect/ { rewrite ^/redirect/(.*)$ /files/$1 redirect; }\n"
        "    location = /status500.xml {\n"
        "      default_type text/xml;\n"
        "      return 500 '<Update><Location>" +
        self + "/files/setup.sh</Location></Update>';\n    }\n";
    m_server = std::make_unique<ParceloraTest::NginxServer>(m_www, locations, port);
}

} // namespace UpdaterTest
