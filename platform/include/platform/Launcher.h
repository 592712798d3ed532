#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace Platform {

// Hands addresses, files and folders to the desktop, which opens them with the
// programs the user associated with them. The Linux backing asks xdg-open,
// as QDesktopServices would, and starts every program with the open-file
// limit of the user's session (see SessionProcess); tests install a fake that
// records the calls.
class Launcher
{
public:
    virtual ~Launcher() = default;

    // Local files and folders must come as QUrl::fromLocalFile, so that names
    // holding "#", "?" or "%" open the file they name. False when nothing
    // could be started.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program (one of ours, or a system tool such as pkexec) on its
    // own: not waited for, outliving this process, the arguments handed over
    // as they are (no shell line). False when it could not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;

    static Launcher& current();
    // Replaces the backing; an empty pointer restores the Linux one.
    static void install(std::unique_ptr<Launcher> replacement);
};

} // namespace Platform
