/*
 * Turns logind's PrepareForSleep signal on the given bus into the resumed signal. A subscription
 * is made only when the bus is connected, and it is undone on destruction only if it was made.
 */
#include "LogindPowerEvents.h"

LogindPowerEvents::LogindPowerEvents(const QDBusConnection& bus) : m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // m_watching keeps whether the subscription succeeded, so that the destructor removes only
    // what was added.
    m_watching = m_bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path),
                               QString::fromLatin1(Interface), QString::fromLatin1(Signal), this,
                               SLOT(recvPrepareForSleep(bool)));
}

LogindPowerEvents::~LogindPowerEvents()
{
    if (m_watching)
        m_bus.disconnect(QString::fromLatin1(Service), QString::fromLatin1(Path),
                         QString::fromLatin1(Interface), QString::fromLatin1(Signal), this,
                         SLOT(recvPrepareForSleep(bool)));
}

// logind sends true before sleeping and false after waking; only the false case is passed on.
void LogindPowerEvents::recvPrepareForSleep(bool start)
{
    if (!start)
        emit resumed();
}
