/*
 * When a system bus is reachable, subscribes to logind's PrepareForSleep signal and turns its
 * false value, sent on waking, into resumed; the true value is ignored.
 */
#include "SleepWatcher.h"

#include <QDBusConnection>

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
}

void SleepWatcher::prepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        emit resumed();
}
