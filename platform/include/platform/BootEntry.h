#pragma once

#include "platform/RegistryStore.h"

#include <QString>
#include <QStringList>

namespace Platform {

// Starting the program when the user logs on. The XDG autostart entry is
// what a Linux desktop acts on, so it decides the state; the Run value of the
// registry store beside it records the command for whoever reads the store.
class BootEntry
{
public:
    static const char* const RunKey;

    // `valueName` names the Run value, `desktopFileName` the autostart entry.
    // The registry root and the autostart folder come from the environment
    // ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
    BootEntry(const QString& valueName, const QString& desktopFileName);
    BootEntry(const QString& valueName, const QString& desktopFileName,
              const RegistryStore& registry, const QString& autostartFolder);

    static QString defaultAutostartFolder();

    // True when the autostart entry exists as a desktop entry that the
    // desktop does not skip (neither Hidden=true nor
    // X-GNOME-Autostart-enabled=false); the Run value is not consulted.
    bool isEnabled() const;
    // The Run value's text: the program in double quotes, a blank, then the
    // arguments separated by blanks.
    QString runCommand() const;
    // Writes the autostart entry, then the Run value; when the entry cannot
    // be written the value is left as it was.
    bool enable(const QString& program, const QStringList& arguments);
    // Removes the autostart entry, then the Run value; removing what does not
    // exist succeeds.
    bool disable();

    QString desktopFilePath() const;
    // The Exec line of a desktop entry, quoted as the desktop-entry rules ask.
    static QString desktopExec(const QString& program, const QStringList& arguments);

private:
    QString m_valueName;
    QString m_desktopFileName;
    RegistryStore m_registry;
    QString m_autostartFolder;
};

} // namespace Platform
