#pragma once

#include <QObject>

#include <memory>

// Tells whoever listens that one of the scrollable lists got a wheel event,
// so that an open popup menu over it can close.
class WheelEventSender : public QObject
{
    Q_OBJECT

public:
    static WheelEventSender* instance();
    static void deleteInstance();
    ~WheelEventSender() override;

    // Called by a list at the start of its wheel event handling.
    void notifyWheel();

signals:
    void sendWheel();

private:
    WheelEventSender() = default;

    static std::unique_ptr<WheelEventSender> s_instance;
};
