#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <stdexcept>

// What the database benchmarks share: a stopwatch and statements that fill a
// file fast, failing loudly.
namespace BenchSql {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void run(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.count(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

inline QSqlQuery prepared(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database());
    if (!query.prepare(sql))
        throw std::runtime_error(query.lastError().text().toStdString());
    return query;
}

// The statements that store history entries: MAIN (ID, TYPE, TIME, RESULT,
// FILECOUNT, TRANSCOUNT, FILESIZE, TRANSSIZE, PEERDEV, COMMENT, HIDE), FILE
// (NAME, PATH, FILESIZE, TRANSSIZE, MAINID) and SEND24 (KEY, URL, EXPTIME,
// MAINID).
struct EntryInserts
{
    QSqlQuery main = prepared(QStringLiteral(
        "INSERT INTO MAIN (ID, TYPE, TIME, RESULT, RECEIVED, EXPENDED, FILECOUNT, TRANSCOUNT, "
        "FILESIZE, TRANSSIZE, PEERDEV, RECVPATH, COMMENT, HIDE) "
        "VALUES(?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, '', ?, ?)"));
    QSqlQuery file = prepared(
        QStringLiteral("INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID) "
                       "VALUES(?, ?, ?, ?, 5, ?)"));
    QSqlQuery send24 = prepared(QStringLiteral(
        "INSERT INTO SEND24 (KEY, URL, EXPTIME, REFRESHED, MAINID) VALUES(?, ?, ?, 0, ?)"));
};

} // namespace BenchSql
