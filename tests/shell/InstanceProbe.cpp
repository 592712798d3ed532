// Builds the program's application object the way the program does and
// reports what it set up, one "name=value" line each. With --hold it keeps
// the single-instance lock until its standard input closes; with --started as
// well, it holds it as an instance past its start.
#include "AppDelays.h"
#include "LauncherEntryProgress.h"
#include "SingleAppInstance.h"

#include <QFontDatabase>
#include <QIcon>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace {
void report(const char* name, const QString& value)
{
    std::printf("%s=%s\n", name, value.toUtf8().constData());
}
} // namespace

int main(int argc, char** argv)
{
    SingleAppInstance app(argc, argv);
    const bool first = app.isFirstInstance();

    report("first", first ? "1" : "0");
    report("organisation", QCoreApplication::organizationName());
    report("application", QCoreApplication::applicationName());
    report("version", QCoreApplication::applicationVersion());
    report("arguments", QCoreApplication::arguments().mid(1).join('|'));
    report("font", QApplication::font().family());
    report("default", SingleAppInstance::defaultFont().family());
    QStringList translators;
    for (const QTranslator* translator : app.findChildren<QTranslator*>())
        translators << translator->filePath() + ":" + translator->language();
    report("translator", translators.join('|'));
    QStringList iconSizes;
    for (const QSize& size : QApplication::windowIcon().availableSizes())
        iconSizes << QString::number(size.width());
    report("icon", iconSizes.join(','));
    report("divisor", QString::number(AppDelays::divisor()));
    report("fallbackSessions", QGuiApplication::isFallbackSessionManagementEnabled() ? "1" : "0");
    report("desktopFile", QGuiApplication::desktopFileName());
    report("launcherUri", QString::fromLatin1(LauncherEntryProgress::AppUri));
    // Application fonts have ids counted from 0.
    const auto appFonts = [] {
        int count = 0;
        for (int id = 0; id < 16; ++id)
            count += QFontDatabase::applicationFontFamilies(id).isEmpty() ? 0 : 1;
        return QString::number(count);
    };
    report("appFonts", appFonts());
    app.loadRemainingFonts();
    report("appFontsLater", appFonts());
    std::fflush(stdout);

    if (first && app.arguments().contains("--hold")) {
        if (app.arguments().contains("--started"))
            app.noteStarted();
        report("holding", "1");
        std::fflush(stdout);
        char buffer[64];
        while (::read(0, buffer, sizeof(buffer)) > 0) {
        }
    }
    return first ? 0 : 1;
}
