#pragma once

#include "DeviceSummary.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// Reads what the device list shows of its devices. For a whole list it runs
// one grouped statement per kind of fact over all devices (the device rows,
// the latest history entries, the notifications with their unread counts,
// the resumable entries) instead of a dozen lookups per device. Stateless;
// GUI thread only.
class DeviceSummaryDao
{
public:
    static DeviceSummaryDao* instance();
    static void deleteInstance();

    // The summaries of the given devices, each present even when the
    // database knows nothing of it. Unread notifications and resumable
    // entries are those unexpired at now.
    QHash<QString, DeviceSummary> summaries(const QStringList& devIds, const QDateTime& now);
    // One device through the per-device lookups; the same answers.
    DeviceSummary summary(const QString& devId, const QDateTime& now);

private:
    DeviceSummaryDao() = default;

    static void read(DeviceSummary& one, const QDateTime& now);

    static std::unique_ptr<DeviceSummaryDao> s_instance;
};
