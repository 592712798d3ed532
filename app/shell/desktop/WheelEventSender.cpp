/*
 * Lazily created singleton whose notifyWheel only re-emits as sendWheel, so lists and popup menus
 * need not know each other.
 */
#include "WheelEventSender.h"

std::unique_ptr<WheelEventSender> WheelEventSender::s_instance;

WheelEventSender* WheelEventSender::instance()
{
    if (!s_instance)
        s_instance.reset(new WheelEventSender());
    return s_instance.get();
}

void WheelEventSender::deleteInstance()
{
    s_instance.reset();
}

WheelEventSender::~WheelEventSender() = default;

void WheelEventSender::notifyWheel()
{
    emit sendWheel();
}
