#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace Platform {

// A program this one starts, started as the user's session would start it:
// with the open-file limit this program was started with, not the one it
// raised for itself (see Velkaro::raiseOpenFileLimit). Many programs size
// tables by that limit, and some still wait with select(), which sees no
// descriptor past 1024.
class SessionProcess : public QProcess
{
public:
    using QProcess::QProcess;

    // Starts program (found along PATH when it names no folder) on its own:
    // not waited for and outliving this process, the arguments handed over
    // as they are. False when it could not be started.
    static bool startDetached(const QString& program, const QStringList& arguments);

protected:
    void setupChildProcess() override;
};

} // namespace Platform
