/*
 * Wraps a platform boot entry with a fixed name and desktop-file name, rebuilt on every call,
 * behind a lazily created shared instance.
 */
#include "LunchOnBoot.h"

#include <platform/BootEntry.h>

#include <QCoreApplication>
#include <QDir>

namespace {

Platform::BootEntry bootEntry()
{
    return Platform::BootEntry(QStringLiteral("Parcelora"), QStringLiteral("parcelora.desktop"));
}

} // namespace

std::unique_ptr<LunchOnBoot> LunchOnBoot::s_instance;

LunchOnBoot* LunchOnBoot::instance()
{
    if (!s_instance)
        s_instance.reset(new LunchOnBoot());
    return s_instance.get();
}

void LunchOnBoot::deleteInstance()
{
    s_instance.reset();
}

bool LunchOnBoot::isEnabled() const
{
    return bootEntry().isEnabled();
}

void LunchOnBoot::setEnabled(bool enabled)
{
    Platform::BootEntry entry = bootEntry();
    if (enabled) {
        // The program path is the running binary's folder plus the fixed program name, in native
        // separators, so the entry points wherever the program was started from and launches it
        // with --tray.
        const QString program = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                         QStringLiteral("/parcelora"));
        entry.enable(program, {QStringLiteral("--tray")});
    } else {
        entry.disable();
    }
}
