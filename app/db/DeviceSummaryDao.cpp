/*
 * Builds the device list's summaries from the history database, either for many devices at once
 * through grouped reads or for one device through per-device lookups. Both paths read inside a
 * scoped read transaction and run through LockedReadRetry::readWhole. When that reports a partial
 * read, the results are marked incomplete rather than dropped.
 */
#include "DeviceSummaryDao.h"

#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "LockedReadRetry.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"

namespace {

// The statements read one snapshot: outside a transaction each of them would
// take and drop the file's lock, and a writer could slip in between.
class ReadTransaction
{
public:
    // The guard remembers whether transaction() actually opened one, so the destructor commits
    // only a transaction this guard began.
    ReadTransaction() : m_open(HistoryDatabase::instance()->transaction()) {}
    ~ReadTransaction()
    {
        if (m_open)
            HistoryDatabase::instance()->commit();
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    bool m_open;
};

} // namespace

std::unique_ptr<DeviceSummaryDao> DeviceSummaryDao::s_instance;

DeviceSummaryDao* DeviceSummaryDao::instance()
{
    if (!s_instance)
        s_instance.reset(new DeviceSummaryDao());
    return s_instance.get();
}

void DeviceSummaryDao::deleteInstance()
{
    s_instance.reset();
}

QHash<QString, DeviceSummary> DeviceSummaryDao::summaries(const QStringList& devIds,
                                                          const QDateTime& now)
{
    QHash<QString, DeviceSummary> found;
    // Every requested id gets an entry before any reading, so devices the database does not know
    // still come back. A repeated id collapses into one key.
    found.reserve(devIds.size());
    for (const QString& id : devIds)
        found.insert(id, DeviceSummary(id));
    // An empty id list returns at once and never touches the database.
    if (found.isEmpty())
        return found;
    const bool whole = LockedReadRetry::readWhole([&] {
        // The guard lives inside the lambda, so each retry opens its own transaction and commits
        // it when that attempt ends.
        const ReadTransaction snapshot;
        PeerDevDao::instance()->addRows(found);
        HistoryDao::instance()->addLatestTimes(found);
        HistoryDao::instance()->addResumable(found, now);
        NotificationDao::instance()->addPeerFacts(found, now);
    });
    // The grouped reads fill every summary together, so a partial read cannot say which ones are
    // whole; all of them are marked incomplete.
    if (!whole) {
        for (DeviceSummary& one : found)
            one.setComplete(false);
    }
    return found;
}

DeviceSummary DeviceSummaryDao::summary(const QString& devId, const QDateTime& now)
{
    DeviceSummary one(devId);
    // read opens its own transaction, so each retry starts from a fresh snapshot.
    const bool whole = LockedReadRetry::readWhole([&] { read(one, now); });
    one.setComplete(whole);
    return one;
}

void DeviceSummaryDao::read(DeviceSummary& one, const QDateTime& now)
{
    const QString devId = one.devId();
    PeerDevDao* devices = PeerDevDao::instance();
    HistoryDao* history = HistoryDao::instance();
    NotificationDao* notifications = NotificationDao::instance();
    // Opened only after the DAO lookups, and held until the method returns, so every read below
    // sees one database state.
    const ReadTransaction snapshot;
    one.setRecord(devices->device(devId));
    one.setType(devices->type(devId));
    one.setCreateTime(devices->createTime(devId));
    one.setLastComment(devices->lastComment(devId));
    const HistoryInfo latest = history->latestOfDevice(devId);
    if (latest.isValid())
        one.setLatestHistoryTime(latest.time());
    const NotificationInfo notice = notifications->latestOfPeer(devId);
    if (notice.isValid())
        one.setLatestNotificationTime(notice.time());
    one.setUnreadCount(notifications->unreadCount(devId, now));
    const int resumable = history->resumableCount(devId, now);
    // latestResumable is asked only when there is something to resume. An invalid newest entry
    // gives a null QDateTime.
    if (resumable > 0) {
        const HistoryInfo newest = history->latestResumable(devId, now);
        one.setResumable(resumable, newest.isValid() ? newest.time() : QDateTime());
    }
}
