/*
 * Reads and writes the transfer history through SQL strings composed from HistoryDatabase's table
 * names and the subquery helpers below. Values bind positionally, so each value list must follow
 * the order of the ? marks in the final composed string, subqueries included. writeHistory stores
 * an entry in one write transaction. writeNextStep stores it over several calls, and the caller
 * carries EntrySteps between those calls. Single-entry and list reads go through singleHistory and
 * historyList, which fetch each entry's SEND24 row separately. The add* methods fill a caller's
 * DeviceSummary map from one grouped statement each.
 */
#include "HistoryDao.h"

#include "EpochSeconds.h"
#include "HistoryDatabase.h"
#include "LogStream.h"
#include "TransTaskType.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// The fixed table names, the same on every connection.
HistoryDatabase* tables()
{
    // The free helpers below have no object and so cannot reach db(); they take their table names
    // from the shared instance.
    return HistoryDatabase::instance();
}

qint64 seconds(const QDateTime& time)
{
    // Widens the clamped unsigned value, so it always binds as a non-negative integer. An invalid
    // time binds as 4294967295.
    return static_cast<qint64>(EpochSeconds::of(time));
}

// The entry a key currently names: of the key's SEND24 rows that expire after
// now, the one that expires last. Binds the key, then now.
QString keyEntry()
{
    // Because of LIMIT 1, only the key's latest-expiring live row counts. If all of a key's rows
    // have expired, the subquery is empty and IN matches nothing.
    return QStringLiteral("(SELECT MAINID FROM %1 WHERE KEY=? AND EXPTIME > ? "
                          "ORDER BY EXPTIME DESC LIMIT 1)")
        .arg(tables()->send24Table());
}

// Entries whose link has not expired at now. Binds now.
QString unexpiredLinks()
{
    // The comparison is strict, so a link that expires exactly at now already counts as expired.
    return QStringLiteral("(SELECT MAINID FROM %1 WHERE EXPTIME > ?)").arg(tables()->send24Table());
}

// Share-link entries the device received and whose pair is visible. Binds the
// device id.
QString deviceLinks()
{
    return QStringLiteral("(SELECT MAINID FROM %1 WHERE DEVID=? AND HIDE=0)")
        .arg(tables()->recvShareDevTable());
}

// Visible failed hybrid or uploaded entries whose link is still valid, of
// any peer. Binds resumableValues(now).
QString resumableCondition()
{
    // The ? marks appear in this order: now (inside unexpiredLinks), the three types, then the
    // RESULT value. resumableValues follows that order.
    return QStringLiteral("(%1.ID IN %2 AND (TYPE = ? OR TYPE = ? OR TYPE = ?) "
                          "AND RESULT != ? AND HIDE=0)")
        .arg(tables()->mainTable(), unexpiredLinks());
}

QVariantList resumableValues(const QDateTime& now)
{
    // now comes first because the unexpiredLinks subquery precedes the TYPE tests in the
    // condition.
    return {seconds(now), int(TransTaskType::SendHybrid), int(TransTaskType::RecvHybrid),
            int(TransTaskType::RecvUpload), 0};
}

// The same of one peer. Binds resumableValues(now), then the peer.
QString peerResumableCondition()
{
    // PEERDEV is the last ? mark, so callers append the peer after resumableValues(now).
    return resumableCondition() + QStringLiteral(" AND PEERDEV = ?");
}

} // namespace

std::unique_ptr<HistoryDao> HistoryDao::s_instance;

HistoryDao::HistoryDao(HistoryDatabase* database) : m_database(database) {}

HistoryDatabase* HistoryDao::db() const
{
    // Resolved on every call, so an object without its own connection follows whatever
    // HistoryDatabase::instance() returns at that moment.
    return m_database ? m_database : HistoryDatabase::instance();
}

HistoryDao* HistoryDao::instance()
{
    if (!s_instance)
        s_instance.reset(new HistoryDao());
    return s_instance.get();
}

void HistoryDao::deleteInstance()
{
    // Pointers handed out by earlier instance() calls dangle after this; the next instance() call
    // builds a new object.
    s_instance.reset();
}

int HistoryDao::writeHistory(const HistoryInfo& info)
{
    // The entry's rows go in as one unit: a refused row or a crash part way
    // leaves no trace of the entry, instead of a MAIN row that must be hidden
    // and orphaned FILE rows. Nothing else may run on the connection in the
    // meantime, so the write does not hand control back to the event loop.
    if (!db()->writeTransaction())
        return -1;
    const int id = insertMain(info);
    // The || chain stops at the first failed insert. Any failure, including a failed commit, rolls
    // back everything the transaction wrote.
    if (id == -1 || !insertFiles(id, info) || !insertSend24(id, info) || !db()->commit()) {
        db()->rollback();
        return -1;
    }
    LogStream(2) << QStringLiteral("write completed");
    return id;
}

bool HistoryDao::writeNextStep(const HistoryInfo& info, EntrySteps& steps)
{
    if (steps.done)
        return true;
    if (!db()->writeTransaction())
        return false;
    const TransFileStateList files = info.files();
    bool ok = true;
    // The step works on local copies. steps changes only after a successful commit, so a failed
    // step leaves it ready for a retry.
    int mainId = steps.mainId;
    int written = steps.filesWritten;
    // Which step runs depends on steps. Example with 2500 files: call 1 inserts MAIN with HIDE 2,
    // calls 2 to 4 write 1000, 1000 and 500 files, and call 5 writes SEND24 and sets HIDE to 0.
    // With no files, call 2 goes straight to the last step.
    if (mainId == -1) {
        mainId = insertMain(info, kBeingWritten);
        ok = mainId != -1;
    } else if (written < files.count()) {
        // Never runs past the list's end: with 2500 files and 2000 written, count is min(1000,
        // 500) = 500.
        const int count = std::min(kFilesPerStep, files.count() - written);
        ok = insertFiles(mainId, files, written, count);
        written += count;
    } else {
        ok = insertSend24(mainId, info) &&
             db()->update(QStringLiteral("UPDATE %1 SET HIDE=0 WHERE ID=?").arg(db()->mainTable()),
                          {mainId});
    }
    if (!ok || !db()->commit()) {
        // The lock stays told: the rollback is no statement of its own.
        db()->rollback();
        return false;
    }
    // Only the final step adds no MAIN row and no files, so that combination marks the entry done.
    // The first step is excluded because steps.mainId was still -1 when it started.
    if (steps.mainId != -1 && written == steps.filesWritten) {
        steps.done = true;
        LogStream(2) << QStringLiteral("write completed");
    }
    steps.mainId = mainId;
    steps.filesWritten = written;
    return true;
}

int HistoryDao::insertMain(const HistoryInfo& info, int hide)
{
    // When the peer is unset, the entry is written with a null QString in place of a device id.
    const QString peer = info.isPeerDevSet() ? info.peerDev() : QString();
    // TIME is unique among one peer's entries (hidden ones included), so the
    // rooms can page by it.
    quint32 time = EpochSeconds::of(info.time());
    // Example: if one peer already has entries at seconds t and t+1, a new entry at t is stored at
    // t+2. Each taken second costs one COUNT query.
    while (existsAtTime(peer, time))
        ++time;
    const QString recvPath = info.isRecvPathSet() ? info.recvPath() : QString();
    const QString comment = info.isCommentSet() ? info.comment() : QString();
    const TransFileStateList files = info.files();

    // The values follow the column list one for one. HIDE comes from the caller: 0, or
    // kBeingWritten for stepwise writes. The insert's result, -1 on failure, is returned
    // unchanged.
    return db()->insert(
        QStringLiteral("INSERT INTO %1 (TYPE, TIME, RESULT, PEERDEV, RECVPATH, COMMENT, FILECOUNT, "
                       "TRANSCOUNT, FILESIZE, TRANSSIZE, HIDE, THUMB) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(db()->mainTable()),
        {info.type(), qint64(time), info.result(), peer, recvPath, comment, files.count(),
         files.doneCount(), files.totalSize(), files.transSize(), hide, info.thumb()});
}

bool HistoryDao::existsAtTime(const QString& peerDev, quint32 time)
{
    // There is no HIDE filter, so hidden and being-written entries also occupy their second.
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PEERDEV=? AND TIME=?")
                        .arg(db()->mainTable()),
                    {peerDev, qint64(time)}, 0) > 0;
}

bool HistoryDao::insertFiles(int mainId, const HistoryInfo& info)
{
    const TransFileStateList files = info.files();
    LogStream(2) << QStringLiteral("insert file start : ") << QString::number(files.count());
    return insertFiles(mainId, files, 0, files.count());
}

bool HistoryDao::insertFiles(int mainId, const TransFileStateList& files, int first, int count)
{
    // The same SQL text serves every batch; only the rows change.
    const QString sql = QStringLiteral("INSERT INTO %1 (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, "
                                       "MAINID) VALUES(?, ?, ?, ?, ?, ?)")
                            .arg(db()->fileTable());
    // The statement is prepared once per hundred rows rather than once per
    // file.
    constexpr int RowsPerStatement = 100;
    // Example: first 1000 and count 1000 sends batches that end at positions 1100, 1200 … 2000. A
    // final partial batch is flushed when written reaches end.
    const int end = first + count;
    QList<QVariantList> rows;
    for (int i = first; i < end; ++i) {
        const TransFileState& file = files.at(i);
        rows.append(QVariantList{file.fileName(), file.filePath(), file.fileSize(),
                                 file.transSize(), file.state(), mainId});
        const int written = i + 1;
        if (rows.count() < RowsPerStatement && written < end)
            continue;
        // On a failed batch the method returns at once. Earlier batches stay in the open
        // transaction for the caller to commit or roll back.
        if (!db()->insertRows(sql, rows))
            return false;
        rows.clear();
        // written is the absolute position in the list, not a count for this call.
        if (written % 100 == 0) {
            LogStream(2) << QStringLiteral("main id ") << QString::number(mainId)
                         << QStringLiteral("  file count ") << QString::number(written);
        }
    }
    return true;
}

bool HistoryDao::insertSend24(int mainId, const HistoryInfo& info)
{
    const Send24Info send24 = info.send24Info();
    // Each entry gets one SEND24 row built from whatever info.send24Info() holds, with REFRESHED
    // starting at 0.
    return db()->insert(QStringLiteral("INSERT INTO %1 (KEY, URL, EXPTIME, REFRESHED, MAINID) "
                                       "VALUES(?, ?, ?, 0, ?)")
                            .arg(db()->send24Table()),
                        {send24.key(), send24.url(), seconds(send24.expireTime()), mainId}) != -1;
}

bool HistoryDao::updateComment(int mainId, const QString& comment)
{
    return db()->update(QStringLiteral("UPDATE %1 SET COMMENT=? WHERE ID=?").arg(db()->mainTable()),
                        {comment, mainId});
}

bool HistoryDao::setReceivedByKey(const QString& key, bool received, const QDateTime& now)
{
    // The format uses %1 twice, for the UPDATE target and for %1.ID. The values follow the ?
    // order: the flag, then the key and now for keyEntry. Hidden entries are updated too.
    return db()->update(QStringLiteral("UPDATE %1 SET RECEIVED=? WHERE %1.ID IN %2")
                            .arg(db()->mainTable(), keyEntry()),
                        {received ? 1 : 0, key, seconds(now)});
}

void HistoryDao::hideHistory(int id)
{
    db()->update(QStringLiteral("UPDATE %1 SET HIDE=1 WHERE ID=?").arg(db()->mainTable()), {id});
}

void HistoryDao::hideShareLinkHistory()
{
    // Hides every share-link entry at once; rows remain in the table.
    db()->update(QStringLiteral("UPDATE %1 SET HIDE=1 WHERE TYPE=?").arg(db()->mainTable()),
                 {int(TransTaskType::SendUpload)});
}

void HistoryDao::hideHistoryOfPeer(const QString& peerDev)
{
    // Hides only the entries stored under this PEERDEV; share links the peer received through
    // RECVSHAREDEV are not affected.
    db()->update(QStringLiteral("UPDATE %1 SET HIDE=1 WHERE PEERDEV=?").arg(db()->mainTable()),
                 {peerDev});
}

QDateTime HistoryDao::send24ExpireTime(const QString& key)
{
    // Takes the latest-expiring row even if it has already expired. An unknown key yields second 0
    // in local time.
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT EXPTIME FROM %1 WHERE KEY = ? ORDER BY EXPTIME DESC LIMIT 1")
            .arg(db()->send24Table()),
        {key});
    if (!query.next())
        return EpochSeconds::toDateTime(0);
    return EpochSeconds::toDateTime(query.value(0).toUInt());
}

bool HistoryDao::refreshSend24ExpireTime(int mainId, const QDateTime& expireTime)
{
    // Applies to every SEND24 row of the entry and marks them refreshed.
    return db()->update(QStringLiteral("UPDATE %1 SET EXPTIME=?, REFRESHED=1 WHERE MAINID=?")
                            .arg(db()->send24Table()),
                        {seconds(expireTime), mainId});
}

bool HistoryDao::setSend24Refreshed(int mainId, bool refreshed)
{
    return db()->update(
        QStringLiteral("UPDATE %1 SET REFRESHED=? WHERE MAINID=?").arg(db()->send24Table()),
        {refreshed ? 1 : 0, mainId});
}

void HistoryDao::updateCommentAndExpireTime(int mainId, const QString& comment,
                                            const QDateTime& expireTime)
{
    // The expiry is refreshed only when the comment update reported success.
    if (updateComment(mainId, comment))
        refreshSend24ExpireTime(mainId, expireTime);
}

bool HistoryDao::recvShareDevExists(const QString& devId, int mainId)
{
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DEVID=? AND MAINID=?")
                        .arg(db()->recvShareDevTable()),
                    {devId, mainId}, 0) != 0;
}

bool HistoryDao::showRecvShareDev(const QString& devId, int mainId)
{
    return db()->update(QStringLiteral("UPDATE %1 SET HIDE=0 WHERE DEVID=? AND MAINID=?")
                            .arg(db()->recvShareDevTable()),
                        {devId, mainId});
}

int HistoryDao::addRecvShareDev(const QString& devId, const QString& key, const QDateTime& now)
{
    // The same lookup as keyEntry, written inline here because the ID is needed in C++.
    QSqlQuery lookup = db()->select(QStringLiteral("SELECT MAINID FROM %1 WHERE KEY=? AND "
                                                   "EXPTIME > ? ORDER BY EXPTIME DESC LIMIT 1")
                                        .arg(db()->send24Table()),
                                    {key, seconds(now)});
    if (!lookup.next())
        return -1;
    const int mainId = lookup.value(0).toInt();
    // Releases the select before the following statements run on the same connection.
    lookup.finish();

    // A device that receives the same link again reappears in its room, even
    // after the user hid the pair.
    if (recvShareDevExists(devId, mainId)) {
        showRecvShareDev(devId, mainId);
        // -1 here as well as for an unknown or expired key, so callers cannot tell the two apart
        // from the return value.
        return -1;
    }
    // A new pair starts visible; its row ID is returned.
    return db()->insert(QStringLiteral("INSERT INTO %1 (DEVID, HIDE, MAINID) VALUES(?, 0, ?)")
                            .arg(db()->recvShareDevTable()),
                        {devId, mainId});
}

void HistoryDao::hideRecvShareDev(const QString& devId, int mainId)
{
    db()->update(QStringLiteral("UPDATE %1 SET HIDE=1 WHERE DEVID = ? AND MAINID=?")
                     .arg(db()->recvShareDevTable()),
                 {devId, mainId});
}

void HistoryDao::hideRecvShareDevsOf(const QString& devId)
{
    db()->update(
        QStringLiteral("UPDATE %1 SET HIDE=1 WHERE DEVID = ?").arg(db()->recvShareDevTable()),
        {devId});
}

HistoryInfo HistoryDao::readHistory(const QSqlQuery& query, int id, const Send24Info& send24)
{
    // Columns are read by name, so any SELECT * over the MAIN table works. The query must already
    // be positioned on a row.
    const TransCountInfo counts(query.value(QStringLiteral("FILECOUNT")).toInt(),
                                query.value(QStringLiteral("TRANSCOUNT")).toInt(),
                                query.value(QStringLiteral("FILESIZE")).toLongLong(),
                                query.value(QStringLiteral("TRANSSIZE")).toLongLong());
    HistoryInfo info(id, query.value(QStringLiteral("TYPE")).toInt(),
                     query.value(QStringLiteral("RESULT")).toInt(), counts,
                     EpochSeconds::toDateTime(query.value(QStringLiteral("TIME")).toUInt()),
                     send24);
    info.setComment(query.value(QStringLiteral("COMMENT")).toString());
    info.setRecvPath(query.value(QStringLiteral("RECVPATH")).toString());
    info.setPeerDev(query.value(QStringLiteral("PEERDEV")).toString());
    info.setReceived(query.value(QStringLiteral("RECEIVED")).toBool());
    info.setExpended(query.value(QStringLiteral("EXPENDED")).toBool());
    info.setThumb(query.value(QStringLiteral("THUMB")).toByteArray());
    return info;
}

Send24Info HistoryDao::send24Info(int mainId)
{
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT * FROM %1 WHERE MAINID=?").arg(db()->send24Table()), {mainId});
    // An entry without a SEND24 row gets an empty key and URL, expiry at second 0, and not
    // refreshed.
    if (!query.next())
        return Send24Info(QString(), QString(), EpochSeconds::toDateTime(0), false);
    return Send24Info(query.value(QStringLiteral("KEY")).toString(),
                      query.value(QStringLiteral("URL")).toString(),
                      EpochSeconds::toDateTime(query.value(QStringLiteral("EXPTIME")).toUInt()),
                      query.value(QStringLiteral("REFRESHED")).toBool());
}

TransFileStateList HistoryDao::fileList(int mainId)
{
    TransFileStateList files;
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT * FROM %1 WHERE MAINID=? ORDER BY ID").arg(db()->fileTable()),
        {mainId});
    // The ids restart at 0 for every entry: the row's position in hexadecimal.
    for (int position = 0; query.next(); ++position) {
        // For example, the third file gets id "2" and the eleventh gets "a".
        files.append(TransFileState(QString::number(position, 16),
                                    query.value(QStringLiteral("PATH")).toString(),
                                    query.value(QStringLiteral("NAME")).toString(),
                                    query.value(QStringLiteral("FILESIZE")).toLongLong(),
                                    query.value(QStringLiteral("TRANSSIZE")).toLongLong(),
                                    query.value(QStringLiteral("RESULT")).toInt()));
    }
    return files;
}

QList<HistoryInfo> HistoryDao::historyList(const QString& sql, const QVariantList& values)
{
    QList<HistoryInfo> list;
    QSqlQuery query = db()->select(sql, values);
    while (query.next()) {
        const int id = query.value(QStringLiteral("ID")).toInt();
        // Each row triggers one more select for its SEND24 row, so a page of N entries costs N + 1
        // statements.
        list.append(readHistory(query, id, send24Info(id)));
    }
    return list;
}

HistoryInfo HistoryDao::historyById(int id)
{
    // An unknown id and a hidden entry both return a default HistoryInfo.
    return singleHistory(
        QStringLiteral("SELECT * FROM %1 WHERE ID=? AND HIDE=0").arg(db()->mainTable()), {id});
}

HistoryInfo HistoryDao::latestShareLink()
{
    return singleHistory(
        QStringLiteral("SELECT * FROM %1 WHERE TYPE=? AND HIDE=0 ORDER BY TIME DESC LIMIT 1")
            .arg(db()->mainTable()),
        {int(TransTaskType::SendUpload)});
}

HistoryInfo HistoryDao::latestOfDevice(const QString& devId)
{
    const int shareLink = TransTaskType::SendUpload;
    // The values follow the ? order: the type for the own-entries branch, the device as PEERDEV,
    // the type again, then the device for deviceLinks.
    return singleHistory(
        QStringLiteral("SELECT * FROM %1 WHERE HIDE=0 AND ((TYPE != ? AND PEERDEV = ?) OR "
                       "(TYPE = ? AND %1.ID IN %2)) ORDER BY TIME DESC LIMIT 1")
            .arg(db()->mainTable(), deviceLinks()),
        {shareLink, devId, shareLink, devId});
}

HistoryInfo HistoryDao::historyByKeyAndPeer(const QString& key, const QString& peerDev,
                                            const QDateTime& now)
{
    // The values follow the ? order: the peer, then the key and now inside keyEntry.
    return singleHistory(QStringLiteral("SELECT * FROM %1 WHERE HIDE=0 AND PEERDEV=? AND "
                                        "%1.ID IN %2")
                             .arg(db()->mainTable(), keyEntry()),
                         {peerDev, key, seconds(now)});
}

HistoryInfo HistoryDao::latestResumable(const QString& peerDev, const QDateTime& now)
{
    return singleHistory(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY TIME DESC LIMIT 1")
                             .arg(db()->mainTable(), peerResumableCondition()),
                         resumableValues(now) << peerDev);
}

int HistoryDao::resumableCount(const QString& peerDev, const QDateTime& now)
{
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                        .arg(db()->mainTable(), peerResumableCondition()),
                    resumableValues(now) << peerDev, 0);
}

void HistoryDao::addLatestTimes(QHash<QString, DeviceSummary>& summaries)
{
    // latestOfDevice for every device at once: the device's own entries by
    // PEERDEV, and the share links it received through its visible pairs.
    const int shareLink = TransTaskType::SendUpload;
    // Each branch yields one latest time per device, and the outer MAX keeps the later of the two.
    // Example: own latest at second 1000 and a received link at 1500 gives 1500. A device with no
    // rows keeps its unset time.
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT DEV, MAX(LATEST) FROM ("
                       "SELECT PEERDEV AS DEV, MAX(TIME) AS LATEST FROM %1 "
                       "WHERE HIDE=0 AND TYPE != ? GROUP BY PEERDEV "
                       "UNION ALL "
                       "SELECT R.DEVID, MAX(M.TIME) FROM %2 AS R JOIN %1 AS M ON M.ID = R.MAINID "
                       "WHERE R.HIDE=0 AND M.HIDE=0 AND M.TYPE = ? GROUP BY R.DEVID"
                       ") GROUP BY DEV")
            .arg(db()->mainTable(), db()->recvShareDevTable()),
        {shareLink, shareLink});
    while (query.next()) {
        const auto found = summaries.find(query.value(0).toString());
        if (found != summaries.end())
            found->setLatestHistoryTime(EpochSeconds::toUtcDateTime(query.value(1).toUInt()));
    }
}

void HistoryDao::addResumable(QHash<QString, DeviceSummary>& summaries, const QDateTime& now)
{
    // One row per peer, with its count and newest time, so each summary receives both values from
    // a single pass.
    QSqlQuery query =
        db()->select(QStringLiteral("SELECT PEERDEV, COUNT(*), MAX(TIME) FROM %1 WHERE %2 "
                                    "GROUP BY PEERDEV")
                         .arg(db()->mainTable(), resumableCondition()),
                     resumableValues(now));
    while (query.next()) {
        const auto found = summaries.find(query.value(0).toString());
        if (found != summaries.end()) {
            found->setResumable(query.value(1).toInt(),
                                EpochSeconds::toUtcDateTime(query.value(2).toUInt()));
        }
    }
}

int HistoryDao::incompleteShareLinkCount(const QDateTime& now)
{
    // The values follow the ? order: now for unexpiredLinks, the share-link type, then the RESULT
    // value.
    return firstInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE (%1.ID IN %2 AND TYPE = ? AND "
                                   "RESULT != ? AND HIDE=0)")
                        .arg(db()->mainTable(), unexpiredLinks()),
                    {seconds(now), int(TransTaskType::SendUpload), 0}, 0);
}

int HistoryDao::mainIdByKey(const QString& key, const QDateTime& now)
{
    // -1 when the key has no unexpired row.
    return firstInt(
        QStringLiteral("SELECT ID FROM %1 WHERE %1.ID IN %2").arg(db()->mainTable(), keyEntry()),
        {key, seconds(now)}, -1);
}

bool HistoryDao::isShareLinkKey(const QString& key, const QDateTime& now)
{
    // If no row matches, firstInt's fallback -1 is what gets compared with the share-link type.
    return firstInt(QStringLiteral("SELECT TYPE FROM %1 WHERE %1.ID IN %2")
                        .arg(db()->mainTable(), keyEntry()),
                    {key, seconds(now)}, -1) == TransTaskType::SendUpload;
}

QList<HistoryInfo> HistoryDao::shareLinkPage(const QDateTime& before, int limit)
{
    // TIME < before is strict, so passing the oldest time of the previous page continues below it.
    return historyList(QStringLiteral("SELECT * FROM %1 WHERE TIME < ? AND TYPE = ? AND HIDE = 0 "
                                      "ORDER BY TIME DESC LIMIT ?")
                           .arg(db()->mainTable()),
                       {seconds(before), int(TransTaskType::SendUpload), limit});
}

QList<HistoryInfo> HistoryDao::devicePage(const QString& devId, const QDateTime& before, int limit)
{
    const int shareLink = TransTaskType::SendUpload;
    return historyList(QStringLiteral("SELECT * FROM %1 WHERE TIME < ? AND HIDE = 0 AND ((TYPE "
                                      "!= ? AND PEERDEV = ?) OR (TYPE = ? AND %1.ID IN %2)) "
                                      "ORDER BY TIME DESC LIMIT ?")
                           .arg(db()->mainTable(), deviceLinks()),
                       {seconds(before), shareLink, devId, shareLink, devId, limit});
}

QList<HistoryInfo> HistoryDao::shareLinkPage(const QDateTime& before, int beforeId, int limit)
{
    // t is bound twice. Example: before at second 100 and beforeId 42 returns entries at 99 or
    // earlier, plus entries at exactly 100 with an ID of 41 or less.
    const qint64 t = seconds(before);
    return historyList(QStringLiteral("SELECT * FROM %1 WHERE TIME <= ? AND (TIME < ? OR ID < ?) "
                                      "AND TYPE = ? AND HIDE = 0 ORDER BY TIME DESC, ID DESC "
                                      "LIMIT ?")
                           .arg(db()->mainTable()),
                       {t, t, beforeId, int(TransTaskType::SendUpload), limit});
}

QList<HistoryInfo> HistoryDao::devicePage(const QString& devId, const QDateTime& before,
                                          int beforeId, int limit)
{
    // Two branches that each walk an index from the cursor and stop at the
    // limit: the device's own entries by (PEERDEV, TIME, ID), and the share
    // links it received by their IDs. One statement over both would scan
    // every entry of the file for each page.
    const int shareLink = TransTaskType::SendUpload;
    const qint64 t = seconds(before);
    // Each branch is cut at limit and the union is cut at limit again, so a page is the newest
    // limit rows of at most twice that many. There are 13 values, in branch order.
    return historyList(
        QStringLiteral("SELECT * FROM (SELECT * FROM %1 WHERE PEERDEV = ? AND TIME <= ? AND "
                       "(TIME < ? OR ID < ?) AND TYPE != ? AND HIDE = 0 ORDER BY TIME DESC, ID "
                       "DESC LIMIT ?) UNION ALL SELECT * FROM (SELECT * FROM %1 WHERE %1.ID IN %2 "
                       "AND TIME <= ? AND (TIME < ? OR ID < ?) AND TYPE = ? AND HIDE = 0 ORDER BY "
                       "TIME DESC, ID DESC LIMIT ?) ORDER BY TIME DESC, ID DESC LIMIT ?")
            .arg(db()->mainTable(), deviceLinks()),
        {devId, t, t, beforeId, shareLink, limit, devId, t, t, beforeId, shareLink, limit, limit});
}

HistoryInfo HistoryDao::singleHistory(const QString& sql, const QVariantList& values)
{
    // Only the first row is read; the statement's own ORDER BY and LIMIT decide which row that is.
    QSqlQuery query = db()->select(sql, values);
    if (!query.next())
        return HistoryInfo();
    const int id = query.value(QStringLiteral("ID")).toInt();
    return readHistory(query, id, send24Info(id));
}

int HistoryDao::firstInt(const QString& sql, const QVariantList& values, int fallback)
{
    // The fallback covers an empty result only. A NULL in the first column reads as 0.
    QSqlQuery query = db()->select(sql, values);
    if (!query.next())
        return fallback;
    return query.value(0).toInt();
}
