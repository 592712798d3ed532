/*
 * Writes each row of the known-device table to the debug log, one line per row: dumpAll selects
 * the whole table and passes every row to dump, which prints the named columns as text and the
 * thumbnail only as its byte count.
 */
#include "PeerDevDumper.h"

#include "HistoryDatabase.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

std::unique_ptr<PeerDevDumper> PeerDevDumper::s_instance;

PeerDevDumper* PeerDevDumper::instance()
{
    // Made on the first call; after deleteInstance destroys it, the next call makes a new one.
    if (!s_instance)
        s_instance.reset(new PeerDevDumper());
    return s_instance.get();
}

void PeerDevDumper::deleteInstance()
{
    s_instance.reset();
}

void PeerDevDumper::dumpAll()
{
    qDebug().noquote() << "----------------------------PEERDEV----------------------------";
    HistoryDatabase* db = HistoryDatabase::instance();
    QSqlQuery query = db->select(QStringLiteral("SELECT * FROM %1").arg(db->peerDevTable()));
    while (query.next())
        dump(query);
}

void PeerDevDumper::dump(const QSqlQuery& query)
{
    const char* const columns[] = {"DEVID",      "DEVNAME",   "PROFILE",
                                   "OSTYPE",     "HASPUSHID", "LASTEXPOSEDTIME",
                                   "CREATETIME", "TYPE",      "HIDDEN"};
    QDebug line = qDebug().noquote();
    for (const char* column : columns)
        line << query.value(QLatin1String(column)).toString();
    line << "thumb bytes" << query.value(QStringLiteral("THUMB")).toByteArray().size();
}
