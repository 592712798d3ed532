#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QProcess>

namespace Platform {

namespace {

class DesktopLauncher : public Launcher
{
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

std::unique_ptr<Launcher>& installed()
{
    static std::unique_ptr<Launcher> launcher = std::make_unique<DesktopLauncher>();
    return launcher;
}

} // namespace

Launcher& Launcher::current()
{
    return *installed();
}

void Launcher::install(std::unique_ptr<Launcher> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<DesktopLauncher>();
}

} // namespace Platform
