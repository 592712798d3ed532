#include "DeviceSummary.h"

#include "EpochSeconds.h"

DeviceSummary::DeviceSummary(const QString& devId)
    : m_devId(devId), m_createTime(EpochSeconds::toUtcDateTime(0))
{
}

QDateTime DeviceSummary::storedActivity() const
{
    // In UTC like the stored times: comparing local times costs a look-up of
    // the zone each, and lists compare thousands.
    QDateTime latest = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    if (m_latestHistory.isValid() && m_latestHistory > latest)
        latest = m_latestHistory;
    if (m_latestNotification.isValid() && m_latestNotification > latest)
        latest = m_latestNotification;
    return latest;
}

void DeviceSummary::setResumable(int count, const QDateTime& latest)
{
    m_resumable = count;
    m_latestResumable = latest;
}
