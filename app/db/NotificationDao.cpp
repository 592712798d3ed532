/*
 * Reads and writes the notification table through HistoryDatabase's select, insert, update and
 * remove helpers, stores every time as whole epoch seconds, and turns rows back into
 * NotificationInfo through readRow. Single lookups return a default NotificationInfo when no row
 * matches, and counts return 0. An insert moves TIME past any row of the same peer at that second,
 * which lets page and range order and cut rows by TIME. The page and range overloads that take an
 * ID also use ID as a tiebreaker, so paging resumes exactly after the last row shown.
 */
#include "NotificationDao.h"

#include "EpochSeconds.h"
#include "HistoryClock.h"
#include "HistoryDatabase.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

HistoryDatabase* db()
{
    return HistoryDatabase::instance();
}

qint64 seconds(const QDateTime& time)
{
    // Widened to qint64 so that every time is bound as a signed 64-bit value.
    return static_cast<qint64>(EpochSeconds::of(time));
}

NotificationInfo readRow(const QSqlQuery& query)
{
    // SENTTIME, EXPIRESTIME and TIME are read back as unsigned seconds and turned into QDateTime.
    const RecptKeyInfo keyInfo(
        query.value(QStringLiteral("KEY")).toString(),
        query.value(QStringLiteral("PROFILE")).toString(),
        query.value(QStringLiteral("PEERDEV")).toString(),
        EpochSeconds::toDateTime(query.value(QStringLiteral("SENTTIME")).toUInt()),
        EpochSeconds::toDateTime(query.value(QStringLiteral("EXPIRESTIME")).toUInt()),
        query.value(QStringLiteral("FILECOUNT")).toInt(),
        query.value(QStringLiteral("FILESIZE")).toLongLong(),
        query.value(QStringLiteral("COMMENT")).toString(),
        query.value(QStringLiteral("THUMB")).toByteArray());
    return NotificationInfo(query.value(QStringLiteral("ID")).toInt(), keyInfo,
                            EpochSeconds::toDateTime(query.value(QStringLiteral("TIME")).toUInt()));
}

int firstInt(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = db()->select(sql, values);
    // Gives 0 when the query yields no row.
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace

std::unique_ptr<NotificationDao> NotificationDao::s_instance;

NotificationDao* NotificationDao::instance()
{
    if (!s_instance)
        s_instance.reset(new NotificationDao());
    return s_instance.get();
}

void NotificationDao::deleteInstance()
{
    s_instance.reset();
}

int NotificationDao::count()
{
    // The table name is put in through arg, while row values are always bound as parameters.
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db()->notificationTable()), {});
}

bool NotificationDao::existsAtTime(const QString& peerDev, quint32 time)
{
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PEERDEV=? AND TIME=?")
                        .arg(db()->notificationTable()),
                    {peerDev, qint64(time)}) > 0;
}

int NotificationDao::insertNotification(const NotificationInfo& info)
{
    // Uses the same insert with no receiver and no callback.
    return insertNotification(info, nullptr, nullptr);
}

int NotificationDao::insertNotification(const NotificationInfo& info, QObject* receiver,
                                        std::function<void(int id)> stored)
{
    // TIME is unique per peer, so the rooms can page by it without ties.
    quint32 time = EpochSeconds::of(info.time());
    // For example, if the peer already has rows at seconds 1000 and 1001, a new notification for
    // 1000 is stored at 1002. Each probe is a separate COUNT query.
    while (existsAtTime(info.peerDev(), time))
        ++time;
    // Returns whatever HistoryDatabase::insert returns, and passes receiver and stored on to it.
    return db()->insert(
        QStringLiteral("INSERT INTO %1 (KEY, PROFILE, PEERDEV, SENTTIME, EXPIRESTIME, FILECOUNT, "
                       "FILESIZE, COMMENT, TIME, THUMB) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(db()->notificationTable()),
        {info.key(), info.profile(), info.peerDev(), seconds(info.sentTime()),
         seconds(info.expiresTime()), info.fileCount(), info.fileSize(), info.comment(),
         qint64(time), info.thumb()},
        receiver, std::move(stored));
}

int NotificationDao::addNotification(const NotificationInfo& info)
{
    return insertNotification(info);
}

int NotificationDao::addNotification(const NotificationInfo& info, QObject* receiver,
                                     std::function<void(int id)> stored)
{
    return insertNotification(info, receiver, std::move(stored));
}

bool NotificationDao::wasDeferred() const
{
    // Forwards to the shared HistoryDatabase instance.
    return db()->wasDeferred();
}

void NotificationDao::removeById(int id)
{
    db()->remove(QStringLiteral("DELETE FROM %1 WHERE ID=?").arg(db()->notificationTable()), {id});
}

void NotificationDao::removeByPeer(const QString& peerDev)
{
    db()->remove(QStringLiteral("DELETE FROM %1 WHERE PEERDEV=?").arg(db()->notificationTable()),
                 {peerDev});
}

void NotificationDao::removeExpired()
{
    // EXPIRESTIME <= now removes a row that expires exactly now. That matches the readers, which
    // keep only rows with EXPIRESTIME > now.
    db()->remove(
        QStringLiteral("DELETE FROM %1 WHERE EXPIRESTIME <= ?").arg(db()->notificationTable()),
        {seconds(HistoryClock::now())});
}

void NotificationDao::removeAll()
{
    db()->remove(QStringLiteral("DELETE FROM %1").arg(db()->notificationTable()));
}

bool NotificationDao::updateNotification(int id, const QString& comment,
                                         const QDateTime& expiresTime, const QDateTime& time)
{
    return db()->update(QStringLiteral("UPDATE %1 SET COMMENT=?, EXPIRESTIME=?, TIME=? WHERE ID=?")
                            .arg(db()->notificationTable()),
                        {comment, seconds(expiresTime), seconds(time), id});
}

int NotificationDao::unreadCount(const QString& peerDev, const QDateTime& now)
{
    // Stays 0 when the peer has no device row, so every unexpired notification counts as unread.
    quint32 lastExposed = 0;
    {
        // If several device rows share the DEVID, the one updated last supplies LASTEXPOSEDTIME.
        QSqlQuery query = db()->select(QStringLiteral("SELECT LASTEXPOSEDTIME FROM %1 WHERE "
                                                      "DEVID=? ORDER BY LASTUPDATETIME DESC "
                                                      "LIMIT 1")
                                           .arg(db()->peerDevTable()),
                                       {peerDev});
        if (query.next())
            lastExposed = query.value(0).toUInt();
    }
    // TIME >= lastExposed counts a row at the exposed second itself. With lastExposed 500 and
    // unexpired rows at 499, 500 and 501, the count is 2.
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PEERDEV = ? AND EXPIRESTIME > ? "
                                   "AND TIME >= ? ")
                        .arg(db()->notificationTable()),
                    {peerDev, seconds(now), qint64(lastExposed)});
}

void NotificationDao::addPeerFacts(QHash<QString, DeviceSummary>& summaries, const QDateTime& now)
{
    // unreadCount and the time of latestOfPeer for every peer at once; a peer
    // without a device row counts from time 0, as there.
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT N.PEERDEV, MAX(N.TIME), SUM(CASE WHEN N.EXPIRESTIME > ? AND "
                       "N.TIME >= COALESCE(D.LASTEXPOSEDTIME, 0) THEN 1 ELSE 0 END) FROM %1 AS N "
                       "LEFT JOIN %2 AS D ON D.DEVID = N.PEERDEV GROUP BY N.PEERDEV")
            .arg(db()->notificationTable(), db()->peerDevTable()),
        {seconds(now)});
    while (query.next()) {
        // Only peers already in summaries are updated. Rows for other peers are skipped, and
        // summaries with no notifications are left as they were.
        const auto found = summaries.find(query.value(0).toString());
        if (found == summaries.end())
            continue;
        // This time is turned into a UTC QDateTime, while readRow uses EpochSeconds::toDateTime.
        found->setLatestNotificationTime(EpochSeconds::toUtcDateTime(query.value(1).toUInt()));
        found->setUnreadCount(query.value(2).toInt());
    }
}

NotificationInfo NotificationDao::byPeerAndExpiresTime(const QString& peerDev,
                                                       const QDateTime& expiresTime)
{
    // When several rows share that expiry, the one with the newest TIME is returned.
    return readNotification(QStringLiteral("SELECT * FROM %1 WHERE PEERDEV=? AND EXPIRESTIME=? "
                                           "ORDER BY TIME DESC LIMIT 1")
                                .arg(db()->notificationTable()),
                            {peerDev, seconds(expiresTime)});
}

NotificationInfo NotificationDao::latestOfPeer(const QString& peerDev)
{
    return readNotification(
        QStringLiteral("SELECT * FROM %1 WHERE PEERDEV=? ORDER BY TIME DESC LIMIT 1")
            .arg(db()->notificationTable()),
        {peerDev});
}

NotificationInfo NotificationDao::firstUnexpiredOfPeer(const QString& peerDev, const QDateTime& now)
{
    // Picks the unexpired row that expires soonest.
    return readNotification(QStringLiteral("SELECT * FROM %1 WHERE PEERDEV=? AND EXPIRESTIME > ? "
                                           "ORDER BY EXPIRESTIME ASC LIMIT 1")
                                .arg(db()->notificationTable()),
                            {peerDev, seconds(now)});
}

NotificationInfo NotificationDao::byKeyAndPeer(const QString& key, const QString& peerDev,
                                               const QDateTime& now)
{
    // Among unexpired rows with that key, picks the one that expires last.
    return readNotification(QStringLiteral("SELECT * FROM %1 WHERE KEY=? AND PEERDEV=? AND "
                                           "EXPIRESTIME > ? ORDER BY EXPIRESTIME DESC LIMIT 1")
                                .arg(db()->notificationTable()),
                            {key, peerDev, seconds(now)});
}

NotificationInfo NotificationDao::byId(int id)
{
    return readNotification(
        QStringLiteral("SELECT * FROM %1 WHERE ID=?").arg(db()->notificationTable()), {id});
}

QList<NotificationInfo> NotificationDao::page(const QString& peerDev, const QDateTime& before,
                                              int limit)
{
    // Because TIME is unique per peer, passing the oldest shown row's time as before fetches the
    // next page with no overlap and no gap.
    return notificationList(QStringLiteral("SELECT * FROM %1 WHERE TIME < ? AND PEERDEV = ? "
                                           "ORDER BY TIME DESC LIMIT ?")
                                .arg(db()->notificationTable()),
                            {seconds(before), peerDev, limit});
}

QList<NotificationInfo> NotificationDao::range(const QString& peerDev, const QDateTime& before,
                                               const QDateTime& since)
{
    // The window is half-open, [since, before), and rows come oldest first.
    return notificationList(QStringLiteral("SELECT * FROM %1 WHERE TIME < ? AND TIME >= ? AND "
                                           "PEERDEV = ? ORDER BY TIME")
                                .arg(db()->notificationTable()),
                            {seconds(before), seconds(since), peerDev});
}

QList<NotificationInfo> NotificationDao::page(const QString& peerDev, const QDateTime& before,
                                              int beforeId, int limit)
{
    // TIME <= t AND (TIME < t OR ID < beforeId) keeps rows older than t, and rows at t only below
    // beforeId. With t = 100 and beforeId = 7, (100, 5) and (99, 9) are kept, and (100, 7) is not.
    const qint64 t = seconds(before);
    return notificationList(QStringLiteral("SELECT * FROM %1 WHERE PEERDEV = ? AND TIME <= ? AND "
                                           "(TIME < ? OR ID < ?) ORDER BY TIME DESC, ID DESC "
                                           "LIMIT ?")
                                .arg(db()->notificationTable()),
                            {peerDev, t, t, beforeId, limit});
}

QList<NotificationInfo> NotificationDao::range(const QString& peerDev, const QDateTime& before,
                                               int beforeId, const QDateTime& since)
{
    const qint64 t = seconds(before);
    // Uses the same cut as the page overload above, with since as the lower bound, and orders the
    // rows oldest first.
    return notificationList(QStringLiteral("SELECT * FROM %1 WHERE PEERDEV = ? AND TIME >= ? AND "
                                           "TIME <= ? AND (TIME < ? OR ID < ?) ORDER BY TIME, ID")
                                .arg(db()->notificationTable()),
                            {peerDev, seconds(since), t, t, beforeId});
}

NotificationInfo NotificationDao::readNotification(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = db()->select(sql, values);
    // Only the first row is read, and the SQL decides which row comes first.
    return query.next() ? readRow(query) : NotificationInfo();
}

QList<NotificationInfo> NotificationDao::notificationList(const QString& sql,
                                                          const QVariantList& values)
{
    QList<NotificationInfo> list;
    QSqlQuery query = db()->select(sql, values);
    while (query.next())
        list.append(readRow(query));
    return list;
}
