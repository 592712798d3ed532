#pragma once

#include <QObject>

#include <memory>

// The machine's power events that the program follows. The Linux backing
// (LogindPowerEvents) listens to logind; tests fire the signal themselves.
class PowerEvents : public QObject
{
    Q_OBJECT

public:
    ~PowerEvents() override;

    // The Linux backing, on the system bus.
    static std::unique_ptr<PowerEvents> create();

signals:
    // The machine woke from sleep.
    void resumed();

protected:
    PowerEvents() = default;
};
