/*
 * Writes each row of the notification table to the debug log, one line per row: dumpAll selects
 * the whole table and hands every row to dump, which prints the named columns as text and the
 * thumbnail only as its byte count.
 */
#include "NotificationDumper.h"

#include "HistoryDatabase.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

std::unique_ptr<NotificationDumper> NotificationDumper::s_instance;

NotificationDumper* NotificationDumper::instance()
{
    if (!s_instance)
        s_instance.reset(new NotificationDumper());
    return s_instance.get();
}

void NotificationDumper::deleteInstance()
{
    s_instance.reset();
}

void NotificationDumper::dumpAll()
{
    qDebug().noquote() << "----------------------------NOTIFICATION----------------------------";
    HistoryDatabase* db = HistoryDatabase::instance();
    QSqlQuery query = db->select(QStringLiteral("SELECT * FROM %1").arg(db->notificationTable()));
    while (query.next())
        dump(query);
}

void NotificationDumper::dump(const QSqlQuery& query)
{
    const char* const columns[] = {"ID",          "KEY",       "PROFILE",  "PEERDEV", "SENTTIME",
                                   "EXPIRESTIME", "FILECOUNT", "FILESIZE", "TIME",    "COMMENT"};
    QDebug line = qDebug().noquote();
    for (const char* column : columns)
        line << query.value(QLatin1String(column)).toString();
    // Only the thumbnail's size is logged, not its bytes; a row without one logs 0.
    line << "thumb bytes" << query.value(QStringLiteral("THUMB")).toByteArray().size();
}
