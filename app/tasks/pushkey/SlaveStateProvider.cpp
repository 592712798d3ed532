/*
 * A singleton created on first use; updateState only re-emits the given id as stateUpdated, empty
 * ids included.
 */
#include "SlaveStateProvider.h"

std::unique_ptr<SlaveStateProvider> SlaveStateProvider::s_instance;

SlaveStateProvider* SlaveStateProvider::instance()
{
    if (!s_instance)
        s_instance.reset(new SlaveStateProvider);
    return s_instance.get();
}

void SlaveStateProvider::deleteInstance()
{
    s_instance.reset();
}

void SlaveStateProvider::updateState(const QString& devId)
{
    emit stateUpdated(devId);
}
