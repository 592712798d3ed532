/*
 * Prints four of the history tables (MAIN, FILE, SEND24, RECVSHAREDEV) to the debug log through
 * the program's shared history connection. dumpAll writes a banner line before each table and then
 * that table's rows, in that fixed order. Each dump selects every row and prints a chosen set of
 * columns as text, one log line per row. When the connection is not open, select yields no rows,
 * so only the banners appear.
 */
#include "HistoryDumper.h"

#include "HistoryDatabase.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

std::unique_ptr<HistoryDumper> HistoryDumper::s_instance;

namespace {

// The table name is joined into the text; only the fixed names from HistoryDatabase reach here.
QSqlQuery selectAll(const QString& table)
{
    return HistoryDatabase::instance()->select(QStringLiteral("SELECT * FROM %1").arg(table));
}

// Reads by column name, so the result does not depend on the table's column order; a name the row
// lacks gives an invalid value, which prints as an empty text.
QString text(const QSqlQuery& query, const char* name)
{
    return query.value(QLatin1String(name)).toString();
}

} // namespace

// Created on first use; the dumper holds no state beyond this pointer.
HistoryDumper* HistoryDumper::instance()
{
    if (!s_instance)
        s_instance.reset(new HistoryDumper());
    return s_instance.get();
}

void HistoryDumper::deleteInstance()
{
    s_instance.reset();
}

void HistoryDumper::dumpAll()
{
    qDebug().noquote() << "----------------------------MAIN----------------------------";
    dumpMain();
    qDebug().noquote() << "----------------------------FILE----------------------------";
    dumpFile();
    qDebug().noquote() << "----------------------------SEND24----------------------------";
    dumpSend24();
    qDebug().noquote() << "----------------------------RECVSHAREDEV----------------------------";
    dumpRecvShareDev();
}

void HistoryDumper::dumpMain()
{
    QSqlQuery query = selectAll(HistoryDatabase::instance()->mainTable());
    while (query.next()) {
        qDebug().noquote() << text(query, "ID") << text(query, "TYPE") << text(query, "TIME")
                           << text(query, "RESULT") << text(query, "PEERDEV")
                           << text(query, "RECVPATH") << text(query, "COMMENT")
                           << text(query, "RECEIVED") << text(query, "HIDE");
    }
}

void HistoryDumper::dumpFile()
{
    QSqlQuery query = selectAll(HistoryDatabase::instance()->fileTable());
    while (query.next()) {
        qDebug().noquote() << text(query, "ID") << text(query, "NAME") << text(query, "PATH")
                           << text(query, "FILESIZE") << text(query, "TRANSSIZE")
                           << text(query, "RESULT") << text(query, "MAINID");
    }
}

void HistoryDumper::dumpSend24()
{
    QSqlQuery query = selectAll(HistoryDatabase::instance()->send24Table());
    while (query.next()) {
        // Non-zero reads as true; rows from files upgraded with the added REFRESHED column default
        // to 0, which prints "false".
        const bool refreshed = query.value(QStringLiteral("REFRESHED")).toBool();
        qDebug().noquote() << text(query, "ID") << text(query, "KEY") << text(query, "URL")
                           << text(query, "EXPTIME") << (refreshed ? "true" : "false")
                           << text(query, "MAINID");
    }
}

void HistoryDumper::dumpRecvShareDev()
{
    QSqlQuery query = selectAll(HistoryDatabase::instance()->recvShareDevTable());
    while (query.next()) {
        qDebug().noquote() << text(query, "ID") << text(query, "DEVID") << text(query, "HIDE")
                           << text(query, "MAINID");
    }
}
