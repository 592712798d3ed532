#pragma once

#include "transport_TestPeers.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/transport/HttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace TransportTest {

// A reader over bytes in memory.
inline Velkaro::Reader memoryReader(const std::string& bytes)
{
    return [&bytes](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, n);
        return static_cast<int>(n);
    };
}

inline ParceloraTest::ChildProcess::Result curl(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"-s", "-S", "--noproxy", "*"};
    all.insert(all.end(), args.begin(), args.end());
    return ParceloraTest::ChildProcess::run("curl", all);
}

// The process's local HTTP server on a free port, with the core's delays cut
// short, and the core's log collected.
class LocalServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velkaro::Delays::setDivisor(50);
        m_port = ParceloraTest::TestEnvironment::freeLoopbackPort();
        Velkaro::HttpServer::setPorts({m_port});
        Velkaro::HttpServer::start();
        ASSERT_EQ(Velkaro::HttpServer::port(), m_port);
        m_dir = ParceloraTest::TestEnvironment::makeTempDir("server");
    }
    void TearDown() override
    {
        Velkaro::HttpServer::stop();
        Velkaro::HttpServer::setPorts({});
        Velkaro::Delays::setDivisor(1);
    }

    // Starts the server again under another divisor: its time limits are
    // fixed when it starts.
    void restartWithDivisor(int divisor)
    {
        Velkaro::HttpServer::stop();
        Velkaro::Delays::setDivisor(divisor);
        Velkaro::HttpServer::start();
        ASSERT_EQ(Velkaro::HttpServer::port(), m_port);
    }

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    int m_port = 0;
    std::string m_dir;
    LogCapture m_log;
};

} // namespace TransportTest
