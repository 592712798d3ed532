/*
 * Implements the fixture and helpers that the history database tests share. SetUp gives each case
 * its own temporary folder and freezes the history clock at kStart before opening the database
 * singleton there. TearDown deletes the write helper, the access objects, the database and the
 * settings singletons, and clears the clock. The other helpers run SQL on the default connection,
 * build and store entries through HistoryDao, or call the sqlite3 program on a file.
 */
#include "HistoryDbTest.h"

#include "CachePath.h"
#include "ChildProcess.h"
#include "GlobalConfig.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryInfo.h"
#include "HistoryWriteHelper.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "Send24Info.h"
#include "TestEnvironment.h"
#include "WritablePathChecker.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

void HistoryDbTest::SetUp()
{
    m_folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("db"));
    m_path = m_folder + QStringLiteral("/history.DB");
    // The clock is fixed before init, so every case starts at the same instant: a default Entry
    // then expires exactly one day later (kStart + 86400).
    setNow(kStart);
    HistoryDatabase::instance()->init(m_path);
}

void HistoryDbTest::TearDown()
{
    HistoryWriteHelper::deleteInstance();
    HistoryDao::deleteInstance();
    NotificationDao::deleteInstance();
    PeerDevDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    // An empty source undoes the fixed clock that setNow installed, so the next case starts
    // without it.
    HistoryClock::setSource({});
    releaseSettings();
}

void releaseSettings()
{
    // The settings write their file when they go: at the end of the case,
    // while the private folder still exists, not at the end of the process.
    GlobalConfig::deleteInstance();
    WritablePathChecker::deleteInstance();
    CachePath::deleteInstance();
}

QDateTime HistoryDbTest::at(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

void HistoryDbTest::setNow(quint32 seconds)
{
    m_now = at(seconds);
    const QDateTime fixed = m_now;
    // The lambda captures its own copy of the instant, so every read returns that value until
    // setNow is called again.
    HistoryClock::setSource([fixed] { return fixed; });
}

QVariant HistoryDbTest::scalar(const QString& sql, const QVariantList& values)
{
    const QList<QVariantList> result = rows(sql, values);
    // Gives a null QVariant when the statement returns no row or a row with no columns, and
    // otherwise the first column of the first row.
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

QList<QVariantList> HistoryDbTest::rows(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(QSqlDatabase::database());
    // These are non-fatal expectations: a failed prepare or exec is recorded and the case goes on,
    // with an empty result.
    EXPECT_TRUE(query.prepare(sql)) << sql.toStdString();
    for (const QVariant& value : values)
        query.addBindValue(value);
    EXPECT_TRUE(query.exec()) << sql.toStdString() << ": "
                              << query.lastError().text().toStdString();
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

void HistoryDbTest::exec(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database());
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": "
                                 << query.lastError().text().toStdString();
}

int HistoryDbTest::rowCount(const char* table)
{
    // The table name is written into the text because a bound value cannot name a table.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
}

TransFileStateList HistoryDbTest::makeFiles(int n, int state)
{
    TransFileStateList files;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("file%1").arg(i);
        // Ids and names count up from zero: makeFiles(2) gives "0" with "/data/file0", 1000 and
        // 500, then "1" with "/data/file1", 1001 and 501.
        files.append(TransFileState(QString::number(i), QStringLiteral("/data/") + name, name,
                                    1000 + i, 500 + i, state));
    }
    return files;
}

int HistoryDbTest::addEntry(const Entry& entry)
{
    // The Send24Info's link text is built from the key, and the entry starts as not refreshed.
    HistoryInfo info(entry.type, entry.result, makeFiles(entry.fileCount), at(entry.time),
                     Send24Info(entry.key, QStringLiteral("https://link/") + entry.key,
                                at(entry.expire), false));
    info.setPeerDev(entry.peer);
    // The result is the new MAIN id, or -1 when the write fails, as it does when the file cannot
    // be opened.
    return HistoryDao::instance()->writeHistory(info);
}

std::string runSqlite3(const QString& file, const std::string& sql)
{
    // The file and the SQL go to sqlite3 as two arguments; its standard output is returned so that
    // cases can compare .dump or .schema text.
    const auto result = ParceloraTest::ChildProcess::run("sqlite3", {file.toStdString(), sql});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}
