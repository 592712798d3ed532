/*
 * Keeps a process-wide, replaceable source of horizontal logical DPI: current() returns whatever
 * install() last stored in a function-local static, and installing null restores the
 * primary-screen default.
 */
#include "platform/ScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

namespace Platform {

namespace {

class PrimaryScreenInfo : public ScreenInfo
{
public:
    double logicalDpiX() const override
    {
        // Only a QGuiApplication has screens; without one, or with no primary screen or no
        // positive value, 96 is returned.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const double dpi = screen->logicalDotsPerInchX();
                if (dpi > 0)
                    return dpi;
            }
        }
        return 96.0;
    }
};

std::unique_ptr<ScreenInfo>& installed()
{
    static std::unique_ptr<ScreenInfo> info = std::make_unique<PrimaryScreenInfo>();
    return info;
}

} // namespace

const ScreenInfo& ScreenInfo::current()
{
    return *installed();
}

void ScreenInfo::install(std::unique_ptr<ScreenInfo> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<PrimaryScreenInfo>();
}

} // namespace Platform
