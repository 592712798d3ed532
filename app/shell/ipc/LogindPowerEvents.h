#pragma once

#include "PowerEvents.h"

#include <QDBusConnection>

// Power events from logind: its PrepareForSleep signal with false says the
// machine has woken. Only logind itself (the owner of its bus name) is
// believed. Without a bus (no system bus, a container) nothing ever arrives.
class LogindPowerEvents : public PowerEvents
{
    Q_OBJECT

public:
    static constexpr const char* Service = "org.freedesktop.login1";
    static constexpr const char* Path = "/org/freedesktop/login1";
    static constexpr const char* Interface = "org.freedesktop.login1.Manager";
    static constexpr const char* Signal = "PrepareForSleep";

    explicit LogindPowerEvents(const QDBusConnection& bus);
    ~LogindPowerEvents() override;

    // Whether the signal is subscribed (a bus was there).
    bool isWatching() const { return m_watching; }

private slots:
    void recvPrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};
