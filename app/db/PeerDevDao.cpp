#include "PeerDevDao.h"

#include "EpochSeconds.h"
#include "GlobalConfig.h"
#include "HistoryClock.h"
#include "HistoryDatabase.h"
#include "LogStream.h"
#include "TransTaskType.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

HistoryDatabase* db()
{
    return HistoryDatabase::instance();
}

qint64 seconds(const QDateTime& time)
{
    return static_cast<qint64>(EpochSeconds::of(time));
}

// Runs a statement that reads one column of the device's row.
QVariant firstValue(const QString& column, const QString& devId, const QString& extraCondition)
{
    QSqlQuery query = db()->select(QStringLiteral("SELECT %1 FROM %2 WHERE DEVID=?%3")
                                       .arg(column, db()->peerDevTable(), extraCondition),
                                   {devId});
    return query.next() ? query.value(0) : QVariant();
}

QStringList stringColumn(const QString& sql, const QVariantList& values, const QString& name)
{
    QStringList list;
    QSqlQuery query = db()->select(sql, values);
    while (query.next())
        list.append(query.value(name).toString());
    return list;
}

} // namespace

std::unique_ptr<PeerDevDao> PeerDevDao::s_instance;

PeerDevDao* PeerDevDao::instance()
{
    if (!s_instance) {
        s_instance.reset(new PeerDevDao());
        s_instance->seedFromHistory();
        s_instance->addMissingDevices();
    }
    return s_instance.get();
}

void PeerDevDao::deleteInstance()
{
    s_instance.reset();
}

bool PeerDevDao::exists(const QString& devId)
{
    return firstValue(QStringLiteral("COUNT(*)"), devId, QString()).toInt() > 0;
}

PeerDevInfo PeerDevDao::device(const QString& devId)
{
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT * FROM %1 WHERE DEVID=? AND HIDDEN=0").arg(db()->peerDevTable()),
        {devId});
    if (!query.next())
        return PeerDevInfo();
    return PeerDevInfo(query.value(QStringLiteral("DEVID")).toString(),
                       query.value(QStringLiteral("DEVNAME")).toString(),
                       query.value(QStringLiteral("PROFILE")).toString(),
                       query.value(QStringLiteral("OSTYPE")).toString(),
                       query.value(QStringLiteral("HASPUSHID")).toBool(),
                       query.value(QStringLiteral("THUMB")).toByteArray());
}

void PeerDevDao::addRows(QHash<QString, DeviceSummary>& summaries)
{
    QSqlQuery query = db()->select(
        QStringLiteral("SELECT DEVID, DEVNAME, PROFILE, OSTYPE, HASPUSHID, THUMB, HIDDEN=0, TYPE, "
                       "CREATETIME, LASTCOMMENT FROM %1")
            .arg(db()->peerDevTable()));
    while (query.next()) {
        const auto found = summaries.find(query.value(0).toString());
        if (found == summaries.end())
            continue;
        found->setType(query.value(7).toInt());
        found->setCreateTime(EpochSeconds::toUtcDateTime(query.value(8).toUInt()));
        // device and lastComment see visible rows only.
        if (query.value(6).toInt() != 1)
            continue;
        found->setRecord(PeerDevInfo(query.value(0).toString(), query.value(1).toString(),
                                     query.value(2).toString(), query.value(3).toString(),
                                     query.value(4).toBool(), query.value(5).toByteArray()));
        found->setLastComment(query.value(9).toString());
    }
}

QString PeerDevDao::lastComment(const QString& devId)
{
    return firstValue(QStringLiteral("LASTCOMMENT"), devId, QStringLiteral(" AND HIDDEN=0"))
        .toString();
}

bool PeerDevDao::setLastComment(const QString& devId, const QString& comment)
{
    return db()->update(
        QStringLiteral("UPDATE %1 SET LASTCOMMENT=? WHERE DEVID=?").arg(db()->peerDevTable()),
        {comment, devId});
}

bool PeerDevDao::setLastExposedTime(const QString& devId, const QDateTime& time)
{
    return db()->update(
        QStringLiteral("UPDATE %1 SET LASTEXPOSEDTIME=? WHERE DEVID=?").arg(db()->peerDevTable()),
        {seconds(time), devId});
}

bool PeerDevDao::updateDevice(const PeerDevInfo& info)
{
    return db()->update(QStringLiteral("UPDATE %1 SET DEVNAME=?, PROFILE=?, OSTYPE=?, HASPUSHID=?, "
                                       "THUMB=? WHERE DEVID=?")
                            .arg(db()->peerDevTable()),
                        {info.devName(), info.profile(), info.osType(), info.hasPushId() ? 1 : 0,
                         info.thumb(), info.devId()});
}

int PeerDevDao::insertDevice(const PeerDevInfo& info, int type)
{
    // A row already there is kept as it is, also one that an insert handed to
    // the writer earlier made meanwhile.
    return db()->insert(
        QStringLiteral("INSERT INTO %1 (DEVID, DEVNAME, PROFILE, OSTYPE, HASPUSHID, "
                       "HIDDEN, CREATETIME, TYPE, THUMB) "
                       "SELECT ?, ?, ?, ?, ?, 0, ?, ?, ? WHERE NOT EXISTS "
                       "(SELECT 1 FROM %1 WHERE DEVID=?)")
            .arg(db()->peerDevTable()),
        {info.devId(), info.devName(), info.profile(), info.osType(), info.hasPushId() ? 1 : 0,
         seconds(HistoryClock::now()), type, info.thumb(), info.devId()});
}

void PeerDevDao::setHidden(const QString& devId, bool hidden)
{
    db()->update(QStringLiteral("UPDATE %1 SET HIDDEN=? WHERE DEVID=?").arg(db()->peerDevTable()),
                 {hidden ? 1 : 0, devId});
}

void PeerDevDao::removeDevice(const QString& devId)
{
    db()->remove(QStringLiteral("DELETE FROM %1 WHERE DEVID=?").arg(db()->peerDevTable()), {devId});
}

int PeerDevDao::type(const QString& devId)
{
    return firstValue(QStringLiteral("TYPE"), devId, QString()).toInt();
}

bool PeerDevDao::setType(const QString& devId, int type)
{
    return db()->update(
        QStringLiteral("UPDATE %1 SET TYPE=? WHERE DEVID=?").arg(db()->peerDevTable()),
        {type, devId});
}

bool PeerDevDao::isHidden(const QString& devId)
{
    return firstValue(QStringLiteral("HIDDEN"), devId, QString()).toInt() != 0;
}

QDateTime PeerDevDao::lastExposedTime(const QString& devId)
{
    return EpochSeconds::toDateTime(
        firstValue(QStringLiteral("LASTEXPOSEDTIME"), devId, QString()).toUInt());
}

QDateTime PeerDevDao::createTime(const QString& devId)
{
    return EpochSeconds::toDateTime(
        firstValue(QStringLiteral("CREATETIME"), devId, QString()).toUInt());
}

bool PeerDevDao::setCreateTime(const QString& devId, const QDateTime& time)
{
    return db()->update(
        QStringLiteral("UPDATE %1 SET CREATETIME=? WHERE DEVID=?").arg(db()->peerDevTable()),
        {seconds(time), devId});
}

QString PeerDevDao::shareLinkKey(const QString& devId)
{
    return firstValue(QStringLiteral("SHRELINKKEY"), devId, QString()).toString();
}

bool PeerDevDao::setShareLinkKey(const QString& devId, const QString& key)
{
    return db()->update(
        QStringLiteral("UPDATE %1 SET SHRELINKKEY=? WHERE DEVID=?").arg(db()->peerDevTable()),
        {key, devId});
}

void PeerDevDao::ensureDevice(const QString& devId, int type, bool onlyIfHidden)
{
    if (exists(devId)) {
        if (!onlyIfHidden || isHidden(devId))
            setType(devId, type);
    } else {
        insertDevice(PeerDevInfo(devId), type);
    }
    setHidden(devId, false);
}

void PeerDevDao::hideIfExpired(const QString& devId)
{
    if (type(devId) == ShareLinkReceiver &&
        createTime(devId).secsTo(HistoryClock::now()) > kShareLinkListedSecs) {
        setHidden(devId, true);
    }
}

// Both peer lists are newest first by each peer's latest row: a bare TIME
// next to GROUP BY would be the time of whichever row SQLite keeps for the
// group, which is not the latest when rows were written out of time order.
QStringList PeerDevDao::notificationPeers()
{
    return stringColumn(
        QStringLiteral("SELECT PEERDEV FROM %1 WHERE PEERDEV IS NOT NULL AND PEERDEV != "
                       "'' GROUP BY PEERDEV ORDER BY MAX(TIME) DESC")
            .arg(db()->notificationTable()),
        {}, QStringLiteral("PEERDEV"));
}

QStringList PeerDevDao::historyPeers()
{
    return stringColumn(
        QStringLiteral("SELECT PEERDEV FROM %1 WHERE PEERDEV IS NOT NULL AND PEERDEV != "
                       "'' AND (TYPE != ? AND TYPE != ?) GROUP BY PEERDEV "
                       "ORDER BY MAX(TIME) DESC")
            .arg(db()->mainTable()),
        {int(TransTaskType::SendUpload), int(TransTaskType::RecvUpload)},
        QStringLiteral("PEERDEV"));
}

QStringList PeerDevDao::recentDevices()
{
    return recentDevices(QString(), {});
}

QStringList PeerDevDao::recentDevices(int limit)
{
    return recentDevices(QStringLiteral(" LIMIT ?"), {limit});
}

QStringList PeerDevDao::recentDevices(const QString& limitClause, const QVariantList& limitValues)
{
    // Every listed device has a row here, so the list starts from the rows
    // that pass the filter and looks up each one's latest entry and latest
    // notification (time 0 without either) through the (PEERDEV, TIME)
    // indexes, instead of merging every entry and notification first.
    // Entries of every kind count, hidden ones too. Equal times are listed in
    // id order.
    const QString sql =
        QStringLiteral(
            "SELECT DEVID, MAX(COALESCE((SELECT MAX(TIME) FROM %1 WHERE PEERDEV = D.DEVID), 0), "
            "COALESCE((SELECT MAX(TIME) FROM %2 WHERE PEERDEV = D.DEVID), 0)) AS LASTTIME FROM %3 "
            "AS D WHERE DEVID IS NOT NULL AND DEVID != '' AND (HIDDEN=0 AND (TYPE != ? AND TYPE "
            "!= ?) OR (TYPE = ? AND CREATETIME > ?)) ORDER BY LASTTIME DESC, DEVID%4")
            .arg(db()->mainTable(), db()->notificationTable(), db()->peerDevTable(), limitClause);
    // The cut is three calendar days back; a share-link receiver created
    // after it is listed whatever its hidden flag.
    const qint64 cut = seconds(HistoryClock::now().addDays(-3));
    QVariantList values{int(LeftOut), int(ShareLinkReceiver), int(ShareLinkReceiver), cut};
    values += limitValues;
    return stringColumn(sql, values, QStringLiteral("DEVID"));
}

QStringList PeerDevDao::mergeDeviceLists(const QStringList& list, const QStringList& extra) const
{
    QStringList merged;
    for (const QString& id : extra) {
        if (!list.contains(id))
            merged.append(id);
    }
    merged += list;
    return merged;
}

void PeerDevDao::addMissingDevices()
{
    // Each table's peers are walked through its (PEERDEV, TIME) index one
    // distinct peer at a time, so that the cost follows the number of peers,
    // not of entries. A peer counts for the history with a visible entry
    // that is no share link, as for seedFromHistory.
    const QString peers = QStringLiteral(
        "WITH RECURSIVE P(DEV) AS (SELECT MIN(PEERDEV) FROM %1 WHERE PEERDEV > '' UNION ALL "
        "SELECT (SELECT MIN(PEERDEV) FROM %1 WHERE PEERDEV > P.DEV) FROM P WHERE P.DEV IS NOT "
        "NULL) SELECT DEV FROM P WHERE DEV IS NOT NULL AND NOT EXISTS (SELECT 1 FROM %2 WHERE "
        "DEVID = P.DEV)%3");
    const QString visibleEntry =
        QStringLiteral(
            " AND EXISTS (SELECT 1 FROM %1 WHERE PEERDEV = P.DEV AND HIDE=0 AND TYPE != ? AND "
            "TYPE != ?)")
            .arg(db()->mainTable());
    const QStringList fromHistory = stringColumn(
        peers.arg(db()->mainTable(), db()->peerDevTable(), visibleEntry),
        {int(TransTaskType::SendUpload), int(TransTaskType::RecvUpload)}, QStringLiteral("DEV"));
    const QStringList fromNotifications =
        stringColumn(peers.arg(db()->notificationTable(), db()->peerDevTable(), QString()), {},
                     QStringLiteral("DEV"));
    for (const QString& id : mergeDeviceLists(fromHistory, fromNotifications)) {
        LogStream(2) << QStringLiteral("the device list gets back a device of the history: ") << id;
        insertDevice(PeerDevInfo(id), Ordinary);
    }
}

void PeerDevDao::seedFromHistory()
{
    GlobalConfig* config = GlobalConfig::instance();
    if (config->getFirstInitPeerDevTable())
        return;
    const QStringList ids = mergeDeviceLists(historyPeers(), notificationPeers());
    for (const QString& id : ids) {
        // An id already in the table is refused by the primary key.
        db()->insert(
            QStringLiteral("INSERT INTO %1 (DEVID, HIDDEN) VALUES(?, 0)").arg(db()->peerDevTable()),
            {id});
    }
    config->setFirstInitPeerDevTable(true);
}
