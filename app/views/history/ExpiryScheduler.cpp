/*
 * Waits for a moment with a single-shot timer, in steps no longer than the cap. Each timeout
 * checks the clock again and emits only once the moment is reached.
 */
#include "ExpiryScheduler.h"

#include "HistoryClock.h"

namespace {
// About 24 days: the longest single wait a QTimer takes.
constexpr qint64 LongestStepMsecs = 2000000000;
} // namespace

ExpiryScheduler::ExpiryScheduler(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(step()));
}

void ExpiryScheduler::schedule(const QDateTime& when)
{
    m_when = when;
    const qint64 left = qMax<qint64>(0, HistoryClock::now().msecsTo(when));
    m_timer.start(static_cast<int>(qMin(left, LongestStepMsecs)));
}

void ExpiryScheduler::stop()
{
    m_timer.stop();
}

void ExpiryScheduler::step()
{
    // A wake before the moment, after a capped step, just waits again for the rest.
    if (HistoryClock::now() < m_when) {
        schedule(m_when);
        return;
    }
    emit expired();
}
