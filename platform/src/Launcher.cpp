#include "platform/Launcher.h"

#include "platform/SessionProcess.h"

namespace Platform {

namespace {

class DesktopLauncher : public Launcher
{
public:
    // The desktop's opener, as QDesktopServices asks it, started here so
    // that it and what it opens get the session's open-file limit.
    bool openUrl(const QUrl& url) override
    {
        return url.isValid() &&
               SessionProcess::startDetached(QStringLiteral("xdg-open"),
                                             {QString::fromLatin1(url.toEncoded())});
    }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        return SessionProcess::startDetached(program, arguments);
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
