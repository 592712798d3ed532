#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// The program's connection to "history.DB": it creates and upgrades the
// schema at start-up and runs every statement of the history access objects
// on the GUI thread. The file keeps a write-ahead log, so that another
// program reading it never holds up a writer and the reverse; what is left
// to wait for, another writer's lock, the GUI thread waits for only briefly. Values always travel
// as bound parameters (positional
// "?"), never inside the statement text; only the fixed table names are part
// of it. A thread that writes on its own holds a connection of its own, made
// with openConnection and used on that thread only.
class HistoryDatabase
{
public:
    static HistoryDatabase* instance();
    static void deleteInstance();
    // A further connection under the given name to an existing file, opened
    // on the calling thread, which is the only one to use it; null when it
    // could not be opened.
    static std::unique_ptr<HistoryDatabase> openConnection(const QString& name,
                                                           const QString& filePath);
    ~HistoryDatabase();

    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Opens the file at databasePath() (or the given file) as the window's
    // connection and, when that worked, creates missing tables, adds missing
    // columns, drops the obsolete table and adds the lookup indexes. A schema
    // that another program's lock keeps from being read is left as it is
    // until the next start.
    void init();
    void init(const QString& filePath);

    bool open();
    // Whether the connection is open and usable.
    bool isOpen() const { return isUsable(); }
    bool open(const QString& filePath);
    // The data folder followed by "/history/history.DB"; the folder is
    // created when missing.
    QString databasePath() const;
    // The file of the open connection; empty when none is open.
    QString filePath() const;
    // Why the last open failed, as the database driver tells it.
    QString openError() const;

    void createTables();
    void upgradeTables();
    void dropObsoleteTables();
    void createIndexes();
    void addColumnIfMissing(const QString& table, const QString& column, const QString& type,
                            const QString& defaultValue);

    QString mainTable() const { return QString::fromLatin1(kMainTable); }
    QString fileTable() const { return QString::fromLatin1(kFileTable); }
    QString send24Table() const { return QString::fromLatin1(kSend24Table); }
    QString notificationTable() const { return QString::fromLatin1(kNotificationTable); }
    QString peerDevTable() const { return QString::fromLatin1(kPeerDevTable); }
    QString recvShareDevTable() const { return QString::fromLatin1(kRecvShareDevTable); }

    // The statement helpers. Each binds values to the statement's "?" in
    // order; a null QString binds as an empty text, a null QByteArray as
    // NULL. Without an open connection nothing runs and each gives its
    // failure value: a query that yields no row, false, -1.
    //
    // On the window's connection a change that meets the file locked, or
    // that comes while an earlier one waits, is handed to the history's
    // writer, which keeps it until it is written, in order with the entries
    // and changes before it: update and remove then say true, insert -1 with
    // wasDeferred(), and the new row's ID follows through stored.
    QSqlQuery select(const QString& sql, const QVariantList& values = {});
    bool update(const QString& sql, const QVariantList& values = {});
    bool remove(const QString& sql, const QVariantList& values = {});
    // The new row's ID, or -1 when the statement failed or inserted no row.
    int insert(const QString& sql, const QVariantList& values = {});
    using Stored = std::function<void(int id)>;
    int insert(const QString& sql, const QVariantList& values, QObject* receiver, Stored stored);
    // Whether the last change was handed to the writer.
    bool wasDeferred() const { return m_deferred; }
    // Runs one change as it is, with no handing over: the new row's ID for an
    // insert, 0 for another statement, -1 when it failed or inserted no row.
    int write(const QString& sql, const QVariantList& values);
    // Whether the last change ran, whether or not it made a row.
    bool lastChangeRan() const { return m_ran; }
    // One statement for many rows: prepared once, run once per row with that
    // row's values. False when a run failed; the rows before it are stored.
    bool insertRows(const QString& head, const QList<QVariantList>& rows);

    // Statements that form one unit (an entry with its files) run inside a
    // transaction so that no reader and no crash ever sees a part of them.
    bool transaction();
    // A transaction that takes the file's write lock at once: two connections
    // that both read before they write could otherwise each wait for the
    // other, and one would fail.
    bool writeTransaction();
    bool commit();
    bool rollback();

    // The longest one statement waits for a lock that another connection
    // holds on the file, in place of the driver's five seconds. Once a
    // statement met the lock, the next ones do not wait for it until a retry
    // is due: an action runs several statements and is to wait once.
    void setLockWait(std::chrono::milliseconds wait);
    // From now on a statement fails at once when another connection holds
    // the file locked: for a caller that waits in its own way, or cannot
    // wait.
    void failWhenLocked();
    // Whether the last statement failed because another connection held the
    // file locked.
    bool wasLocked() const { return m_locked; }
    // How many statements so far failed because of such a lock: a caller
    // compares it around a read to learn whether the read was whole.
    int lockMisses() const { return m_lockMisses; }

private:
    explicit HistoryDatabase(const QString& connectionName);

    using Clock = std::chrono::steady_clock;

    bool isUsable() const;
    void useWriteAheadLog();
    void applyLockWait(std::chrono::milliseconds wait);
    void applyLockWaitRule();
    // False when the names could not be read.
    bool readTableNames(QStringList* names);
    bool readColumnNames(const QString& table, QStringList* names);
    bool noted(bool ok, const QSqlError& error);
    bool run(QSqlQuery& query, const QString& sql, const QVariantList& values);
    bool execute(const QString& sql, const QVariantList& values = {});
    // A change of the window's: run at once, or handed to the writer.
    int change(const QString& sql, const QVariantList& values, QObject* receiver, Stored stored);

    static constexpr const char* kMainTable = "MAIN";
    static constexpr const char* kFileTable = "FILE";
    static constexpr const char* kSend24Table = "SEND24";
    static constexpr const char* kObsoleteTable = "REMOVEDTDEVTOSEND";
    static constexpr const char* kNotificationTable = "NOTIFICATION";
    static constexpr const char* kPeerDevTable = "PEERDEVTABLENAME";
    static constexpr const char* kRecvShareDevTable = "RECVSHAREDEV";

    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_locked = false;
    bool m_deferred = false;
    bool m_ran = false;
    QString m_lastFailure;
    // The window's connection hands what meets a lock to the writer.
    bool m_defersLockedWrites = false;
    bool m_inTransaction = false;
    int m_lockMisses = 0;
    // Negative: the driver's own wait, as set when the file was opened.
    std::chrono::milliseconds m_lockWait{-1};
    std::chrono::milliseconds m_appliedLockWait{-1};
    Clock::time_point m_noWaitUntil;

    static std::unique_ptr<HistoryDatabase> s_instance;
};
