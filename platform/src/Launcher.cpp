#include "platform/Launcher.h"

#include <QDesktopServices>

namespace Platform {

namespace {

class DesktopLauncher : public Launcher
{
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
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
