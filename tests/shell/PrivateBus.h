#pragma once

#include "ChildProcess.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <memory>

namespace ShellTest {

// A message bus of the case's own (dbus-daemon with the session bus's rules,
// on a socket in a private folder), standing in for the session or system
// bus. Its connections are opened by name and closed with it.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }

    // A new connection to the bus; `name` names it within this process.
    QDBusConnection connect(const QString& name);

private:
    std::unique_ptr<ParceloraTest::ChildProcess> m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace ShellTest
