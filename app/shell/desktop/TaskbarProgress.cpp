/*
 * Creates indicators through a replaceable factory kept in a function-local static, falling back
 * to the session-bus launcher-entry backing when no factory is set.
 */
#include "TaskbarProgress.h"

#include "LauncherEntryProgress.h"

#include <QDBusConnection>

namespace {

TaskbarProgress::Factory& installed()
{
    static TaskbarProgress::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<TaskbarProgress> TaskbarProgress::create()
{
    if (installed())
        return installed()();
    return std::make_unique<LauncherEntryProgress>(
        QDBusConnection::sessionBus(), QString::fromLatin1(LauncherEntryProgress::AppUri));
}

void TaskbarProgress::installFactory(Factory factory)
{
    installed() = std::move(factory);
}
