#pragma once

#include "TransFileStateList.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <gtest/gtest.h>

#include <string>

// Every case gets a fresh "history.DB" in its own folder, opened through the
// program's connection, and a clock that stands still until the case moves it.
class HistoryDbTest : public ::testing::Test
{
public:
    // 2024-05-01 12:00:00 UTC.
    static constexpr quint32 kStart = 1714564800;

protected:
    void SetUp() override;
    void TearDown() override;

    const QString& dbPath() const { return m_path; }
    const QString& folder() const { return m_folder; }

    static QDateTime at(quint32 seconds);
    QDateTime now() const { return m_now; }
    void setNow(quint32 seconds);

    // Statements on the program's own connection, for looking behind the
    // access objects.
    static QVariant scalar(const QString& sql, const QVariantList& values = {});
    static QList<QVariantList> rows(const QString& sql, const QVariantList& values = {});
    static void exec(const QString& sql);
    static int rowCount(const char* table);

    // A list of n files named file0, file1, ... in the given state.
    static TransFileStateList makeFiles(int n, int state = 5);

    // Stores an entry through the history access object.
    struct Entry
    {
        int type = 0;
        int result = 0;
        QString peer;
        quint32 time = kStart;
        QString key;
        quint32 expire = kStart + 86400;
        int fileCount = 0;
    };
    static int addEntry(const Entry& entry);

private:
    QString m_folder;
    QString m_path;
    QDateTime m_now;
};

// Deletes the settings singletons (and the paths they use) that a case
// touched.
void releaseSettings();

// Runs the sqlite3 program on a file; fails the case when it fails.
std::string runSqlite3(const QString& file, const std::string& sql);
