/*
 * Turns each fixed delay into the time actually used by dividing it by one shared divisor. The
 * divisor is read once from PARCELORA_TIME_DIVISOR unless setDivisor came first.
 */
#include "UpdaterDelays.h"

#include <QByteArray>
#include <QtGlobal>

namespace Updater {

namespace {
int g_divisor = 0;
} // namespace

int UpdaterDelays::scaled(int ms)
{
    // Never below 1 ms: for example, 100 ms with a divisor of 1000 gives 0, which is raised to 1.
    return qMax(1, ms / divisor());
}

int UpdaterDelays::startDelay()
{
    return scaled(StartDelayMs);
}

int UpdaterDelays::documentWait()
{
    return scaled(DocumentWaitMs);
}

int UpdaterDelays::stallWindow()
{
    return scaled(StallWindowMs);
}

int UpdaterDelays::downloadLimit()
{
    return scaled(DownloadLimitMs);
}

int UpdaterDelays::programEndLimit()
{
    return scaled(ProgramEndLimitMs);
}

int UpdaterDelays::programEndPoll()
{
    return scaled(ProgramEndPollMs);
}

void UpdaterDelays::setDivisor(int divisor)
{
    g_divisor = qMax(1, divisor);
}

int UpdaterDelays::divisor()
{
    if (g_divisor == 0) {
        bool ok = false;
        int fromEnv = qEnvironmentVariableIntValue("PARCELORA_TIME_DIVISOR", &ok);
        // An unset, unreadable, zero or negative value leaves the delays unscaled.
        g_divisor = ok && fromEnv > 0 ? fromEnv : 1;
    }
    return g_divisor;
}

} // namespace Updater
