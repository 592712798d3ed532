#include "WinTaskBar.h"

#include "TaskbarProgress.h"

#include <QTimer>

#include <climits>

std::unique_ptr<WinTaskBar> WinTaskBar::s_instance;

WinTaskBar* WinTaskBar::instance()
{
    if (!s_instance)
        s_instance.reset(new WinTaskBar());
    return s_instance.get();
}

WinTaskBar* WinTaskBar::existing()
{
    return s_instance.get();
}

void WinTaskBar::deleteInstance()
{
    s_instance.reset();
}

WinTaskBar::WinTaskBar() = default;

WinTaskBar::~WinTaskBar() = default;

void WinTaskBar::init()
{
    QTimer::singleShot(0, this, &WinTaskBar::initCore);
}

void WinTaskBar::initCore()
{
    if (m_progress)
        return;
    m_progress = TaskbarProgress::create();
    m_progress->setVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
}

void WinTaskBar::addTask(const QString& key)
{
    m_entries.insert(key, qMakePair(qint64(0), qint64(0)));
    updateProgress();
}

void WinTaskBar::setProgress(const QString& key, qint64 done, qint64 total)
{
    auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return;
    *entry = qMakePair(done, total);
    updateProgress();
}

void WinTaskBar::removeTask(const QString& key)
{
    if (m_entries.remove(key) > 0)
        updateProgress();
}

QPair<qint64, qint64> WinTaskBar::totals() const
{
    qint64 done = 0;
    qint64 total = 0;
    for (const auto& entry : m_entries) {
        done += entry.first;
        total += entry.second;
    }
    return qMakePair(done, total);
}

void WinTaskBar::updateProgress()
{
    if (!m_progress)
        return;
    const QPair<qint64, qint64> sums = totals();
    if (sums.second == 0 || sums.first == 0) {
        m_progress->setVisible(false);
        m_progress->setValue(0);
        return;
    }
    // Counts reported by a peer may be anything: the scaling must not
    // overflow, and a value beyond an int stays out of the indicator's range
    // (which ignores it) instead of wrapping into it.
    const __int128 percent = static_cast<__int128>(sums.first) * 100 / sums.second;
    // The value first, so that the indicator comes up showing it.
    m_progress->setValue(static_cast<int>(qBound<__int128>(INT_MIN, percent, INT_MAX)));
    m_progress->setVisible(true);
}
