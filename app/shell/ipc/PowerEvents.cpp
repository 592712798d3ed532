/*
 * Destroys PowerEvents through its base and creates the logind backing on the system bus.
 */
#include "PowerEvents.h"

#include "LogindPowerEvents.h"

#include <QDBusConnection>

PowerEvents::~PowerEvents() = default;

std::unique_ptr<PowerEvents> PowerEvents::create()
{
    return std::make_unique<LogindPowerEvents>(QDBusConnection::systemBus());
}
