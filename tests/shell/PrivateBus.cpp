/*
 * Starts a dbus-daemon with the session bus's rules on a socket in a new temporary folder and
 * keeps the address it prints; connect records each name so the destructor can disconnect them
 * all.
 */
#include "PrivateBus.h"

#include "TestEnvironment.h"

namespace ShellTest {

using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;

PrivateBus::PrivateBus()
{
    const std::string folder = TestEnvironment::makeTempDir("bus");
    m_daemon = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1",
                                 "--address=unix:path=" + folder + "/socket"});
    // The daemon prints its address on standard output; if no "unix:" line arrives, m_address
    // stays empty and isRunning reports false.
    const auto line =
        m_daemon->waitForLine([](const std::string& text) { return text.rfind("unix:", 0) == 0; });
    if (line)
        m_address = QString::fromStdString(*line);
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace ShellTest
