#include "HistoryDatabase.h"

#include "AppDelays.h"
#include "CachePath.h"
#include "HistoryWriteHelper.h"
#include "LogStream.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>

namespace {

const char* const kCreateMain =
    "CREATE TABLE %1 (ID         INTEGER PRIMARY KEY,TYPE       INTEGER NOT NULL,TIME       "
    "INTEGER NOT NULL,RESULT     INTEGER NOT NULL,RECEIVED   INTEGER,EXPENDED   "
    "INTEGER,FILECOUNT  INTEGER,TRANSCOUNT INTEGER,FILESIZE   INTEGER,TRANSSIZE  "
    "INTEGER,PEERDEV    TEXT,RECVPATH   TEXT,THUMB      BLOB,COMMENT    TEXT,HIDE       "
    "INTEGER)";

const char* const kCreateFile =
    "CREATE TABLE %1 (ID         INTEGER PRIMARY KEY,NAME       TEXT    NOT NULL,PATH       "
    "TEXT    NOT NULL,FILESIZE   INTEGER NOT NULL,TRANSSIZE  INTEGER NOT NULL,RESULT     "
    "INTEGER NOT NULL,MAINID     INTEGER NOT NULL,FOREIGN KEY(MAINID) REFERENCES MAIN(ID))";

const char* const kCreateSend24 =
    "CREATE TABLE %1 (ID         INTEGER PRIMARY KEY,KEY        TEXT    NOT NULL,URL        "
    "TEXT    NOT NULL,EXPTIME    INTEGER NOT NULL,REFRESHED  INTEGER NOT NULL,MAINID     "
    "INTEGER NOT NULL,FOREIGN KEY(MAINID) REFERENCES MAIN(ID))";

const char* const kCreatePeerDev =
    "CREATE TABLE %1 (DEVID              TEXT PRIMARY KEY,DEVNAME            TEXT,PROFILE     "
    "       TEXT,OSTYPE             TEXT,HASPUSHID          INTEGER,LASTEXPOSEDTIME    INTEGER "
    "NOT NULL DEFAULT 0,LASTUPDATETIME     INTEGER,LASTCOMMENT        TEXT,HIDDEN             "
    "INTEGER NOT NULL DEFAULT 0,TYPE               INTEGER NOT NULL DEFAULT 0,CREATETIME      "
    "   INTEGER NOT NULL DEFAULT 0,SHRELINKKEY        TEXT,THUMB              BLOB)";

const char* const kCreateNotification =
    "CREATE TABLE %1 (ID             INTEGER PRIMARY KEY,KEY            TEXT    NOT "
    "NULL,PROFILE        TEXT    NOT NULL,PEERDEV        TEXT    NOT NULL,SENTTIME       "
    "INTEGER NOT NULL,EXPIRESTIME    INTEGER NOT NULL,FILECOUNT      INTEGER NOT "
    "NULL,FILESIZE       INTEGER NOT NULL,TIME           INTEGER NOT NULL,COMMENT        "
    "TEXT,THUMB          BLOB)";

const char* const kCreateRecvShareDev =
    "CREATE TABLE %1 (ID             INTEGER PRIMARY KEY,DEVID          TEXT    NOT "
    "NULL,HIDE           INTEGER,MAINID         INTEGER NOT NULL,FOREIGN KEY(MAINID) "
    "REFERENCES MAIN(ID))";

// Columns that later versions added, in the order they are checked. Older
// files get them with these defaults: -1 makes counts and sizes of old
// entries read as "not recorded", 0 makes old entries visible, not received
// and not refreshed.
struct AddedColumn
{
    const char* table;
    const char* column;
    const char* type;
    const char* defaultValue;
};

const AddedColumn kAddedColumns[] = {
    {"MAIN", "EXPENDED", "INTEGER", "0"},
    {"MAIN", "RECEIVED", "INTEGER", "0"},
    {"MAIN", "THUMB", "BLOB", ""},
    {"MAIN", "FILECOUNT", "INTEGER", "-1"},
    {"MAIN", "TRANSCOUNT", "INTEGER", "-1"},
    {"MAIN", "FILESIZE", "INTEGER", "-1"},
    {"MAIN", "TRANSSIZE", "INTEGER", "-1"},
    {"PEERDEVTABLENAME", "LASTEXPOSEDTIME", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "LASTCOMMENT", "TEXT", ""},
    {"PEERDEVTABLENAME", "HIDDEN", "INTEGER", "0"},
    {"NOTIFICATION", "TIME", "INTEGER", "0"},
    {"SEND24", "REFRESHED", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "TYPE", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "CREATETIME", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "SHRELINKKEY", "TEXT", ""},
    {"MAIN", "HIDE", "INTEGER", "0"},
};

// Lookups that would otherwise read a whole table for every entry shown or
// written. Plain indexes only: a file that carries them still opens, lists
// its tables and upgrades its columns in every earlier version, and SQLite
// keeps them current whoever writes the rows.
struct Index
{
    const char* name;
    const char* table;
    const char* columns;
};

const Index kIndexes[] = {
    // An entry's files and its key and link, read for every entry shown.
    {"FILE_MAINID", "FILE", "MAINID"},
    {"SEND24_MAINID", "SEND24", "MAINID"},
    // A device's room, its latest entry, its place in the device list and the
    // unique-time search of a write.
    {"MAIN_PEERDEV_TIME", "MAIN", "PEERDEV, TIME"},
    // A device's notifications, their unread count and its place in the
    // device list.
    {"NOTIFICATION_PEERDEV_TIME", "NOTIFICATION", "PEERDEV, TIME"},
};

QVariant boundValue(const QVariant& value)
{
    // A null QString would bind as NULL; the history stores absent texts as
    // empty ones, and several text columns refuse NULL.
    if (value.userType() == QMetaType::QString && value.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    return value;
}

} // namespace

std::unique_ptr<HistoryDatabase> HistoryDatabase::s_instance;

HistoryDatabase* HistoryDatabase::instance()
{
    if (!s_instance)
        s_instance.reset(new HistoryDatabase(QLatin1String(QSqlDatabase::defaultConnection)));
    return s_instance.get();
}

void HistoryDatabase::deleteInstance()
{
    if (!s_instance)
        return;
    const bool registered = s_instance->m_db.isValid();
    s_instance->m_db.close();
    s_instance.reset();
    // Only once the last handle is gone can the connection be unregistered.
    if (registered)
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::openConnection(const QString& name,
                                                                 const QString& filePath)
{
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(name));
    // An empty name would make SQLite a private temporary file.
    if (filePath.isEmpty() || !QFileInfo::exists(filePath) || !database->open(filePath))
        return nullptr;
    // Foreign keys are a setting of each connection.
    database->execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
    return database;
}

HistoryDatabase::HistoryDatabase(const QString& connectionName) : m_connectionName(connectionName)
{
}

HistoryDatabase::~HistoryDatabase()
{
    // The program's connection is unregistered by deleteInstance.
    if (m_connectionName == QLatin1String(QSqlDatabase::defaultConnection))
        return;
    const bool registered = m_db.isValid();
    m_db.close();
    m_db = QSqlDatabase();
    if (registered)
        QSqlDatabase::removeDatabase(m_connectionName);
}

void HistoryDatabase::init()
{
    init(databasePath());
}

void HistoryDatabase::init(const QString& filePath)
{
    if (!open(filePath))
        return;
    // The window runs this connection's statements.
    setLockWait(AppDelays::scaled(AppDelays::HistoryWindowLockWait));
    m_defersLockedWrites = true;
    useWriteAheadLog();
    createTables();
    upgradeTables();
    dropObsoleteTables();
    createIndexes();
}

bool HistoryDatabase::open()
{
    return open(databasePath());
}

bool HistoryDatabase::open(const QString& filePath)
{
    const QString& name = m_connectionName;
    if (m_db.isOpen())
        m_db.close();
    if (!m_db.isValid()) {
        m_db = QSqlDatabase::contains(name)
                   ? QSqlDatabase::database(name, false)
                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    }
    m_db.setDatabaseName(filePath);
    m_appliedLockWait = std::chrono::milliseconds(-1);
    return m_db.open();
}

QString HistoryDatabase::databasePath() const
{
    const QString folder = CachePath::instance()->getPath() + QStringLiteral("/history");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/history.DB");
}

QString HistoryDatabase::filePath() const
{
    return isUsable() ? m_db.databaseName() : QString();
}

QString HistoryDatabase::openError() const
{
    return m_db.lastError().text();
}

void HistoryDatabase::createTables()
{
    if (!isUsable())
        return;
    execute(QStringLiteral("PRAGMA foreign_keys = ON;"));

    // What cannot be read is not made now: another program's lock hides the
    // tables that are there.
    const std::pair<const char*, const char*> tables[] = {
        {kMainTable, kCreateMain},
        {kFileTable, kCreateFile},
        {kSend24Table, kCreateSend24},
        {kPeerDevTable, kCreatePeerDev},
        {kNotificationTable, kCreateNotification},
        {kRecvShareDevTable, kCreateRecvShareDev},
    };
    for (const auto& table : tables) {
        const QString name = QString::fromLatin1(table.first);
        QStringList present;
        if (!readTableNames(&present))
            return;
        if (present.contains(name))
            continue;
        if (!execute(QString::fromLatin1(table.second).arg(name)))
            return;
    }
}

void HistoryDatabase::upgradeTables()
{
    for (const AddedColumn& added : kAddedColumns) {
        addColumnIfMissing(QString::fromLatin1(added.table), QString::fromLatin1(added.column),
                           QString::fromLatin1(added.type),
                           QString::fromLatin1(added.defaultValue));
    }
}

void HistoryDatabase::addColumnIfMissing(const QString& table, const QString& column,
                                         const QString& type, const QString& defaultValue)
{
    // A table whose columns cannot be read now (another program holds the
    // file locked) is not altered: the column may well be there.
    QStringList present;
    if (!isUsable() || !readColumnNames(table, &present) ||
        present.contains(column, Qt::CaseInsensitive))
        return;
    if (defaultValue.isEmpty()) {
        execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
    } else {
        execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 DEFAULT %4")
                    .arg(table, column, type, defaultValue));
    }
}

void HistoryDatabase::dropObsoleteTables()
{
    const QString obsolete = QString::fromLatin1(kObsoleteTable);
    QStringList present;
    if (isUsable() && readTableNames(&present) && present.contains(obsolete))
        execute(QStringLiteral("DROP TABLE %1").arg(obsolete));
}

void HistoryDatabase::createIndexes()
{
    if (!isUsable())
        return;
    // Runs after the upgrade, so that the indexed columns exist. A table that
    // could not be made simply goes without its index.
    for (const Index& index : kIndexes) {
        execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(QLatin1String(index.name), QLatin1String(index.table),
                         QLatin1String(index.columns)));
    }
}

void HistoryDatabase::useWriteAheadLog()
{
    // Kept in the file: every later connection, of this program or another,
    // uses the log too. SQLite 3.7 and later read such a file. Switching
    // needs the file to itself for a moment; under another program's lock
    // the file keeps its journal until a later start.
    QSqlQuery mode = select(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode.next() ||
        mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        LogStream(2) << QStringLiteral("the history database keeps its journal for now");
}

bool HistoryDatabase::readTableNames(QStringList* names)
{
    QSqlQuery query = select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (!query.isActive())
        return false;
    while (query.next())
        names->append(query.value(0).toString());
    return true;
}

bool HistoryDatabase::readColumnNames(const QString& table, QStringList* names)
{
    // A missing table reads as one without columns.
    QSqlQuery query = select(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    if (!query.isActive())
        return false;
    while (query.next())
        names->append(query.value(1).toString());
    return true;
}

QSqlQuery HistoryDatabase::select(const QString& sql, const QVariantList& values)
{
    if (!isUsable())
        return QSqlQuery(m_db);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    run(query, sql, values);
    return query;
}

bool HistoryDatabase::update(const QString& sql, const QVariantList& values)
{
    return change(sql, values, nullptr, nullptr) != -1 || m_deferred;
}

bool HistoryDatabase::remove(const QString& sql, const QVariantList& values)
{
    return change(sql, values, nullptr, nullptr) != -1 || m_deferred;
}

int HistoryDatabase::insert(const QString& sql, const QVariantList& values)
{
    return change(sql, values, nullptr, nullptr);
}

int HistoryDatabase::insert(const QString& sql, const QVariantList& values, QObject* receiver,
                            Stored stored)
{
    return change(sql, values, receiver, std::move(stored));
}

int HistoryDatabase::write(const QString& sql, const QVariantList& values)
{
    m_ran = false;
    if (!isUsable())
        return -1;
    QSqlQuery query(m_db);
    if (!run(query, sql, values))
        return -1;
    m_ran = true;
    if (!sql.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
        return 0;
    // An insert that made no row (its condition held it back) keeps the ID
    // of an earlier one.
    if (query.numRowsAffected() < 1)
        return -1;
    bool ok = false;
    const int id = query.lastInsertId().toInt(&ok);
    return ok ? id : -1;
}

int HistoryDatabase::change(const QString& sql, const QVariantList& values, QObject* receiver,
                            Stored stored)
{
    m_deferred = false;
    if (!isUsable())
        return -1;
    // The statements of a transaction stay together on this connection.
    HistoryWriteHelper* writer =
        m_defersLockedWrites && !m_inTransaction ? HistoryWriteHelper::instance() : nullptr;
    // A change may not overtake one that waits: it goes after it.
    if (!writer || !writer->hasPendingStatements()) {
        const int id = write(sql, values);
        if (id != -1 || !m_locked || !writer) {
            // A file that refuses the window's change (read-only, full) keeps
            // it from being lost without a word.
            if (id == -1 && !m_ran && m_defersLockedWrites)
                LogStream(2) << QStringLiteral("history change not written (%1): %2")
                                    .arg(m_lastFailure, sql);
            return id;
        }
    }
    m_deferred = true;
    writer->writeStatementLater(filePath(), sql, values, receiver, std::move(stored));
    return -1;
}

bool HistoryDatabase::insertRows(const QString& sql, const QList<QVariantList>& rows)
{
    if (!isUsable())
        return false;
    applyLockWaitRule();
    QSqlQuery query(m_db);
    if (!query.prepare(sql))
        return noted(false, query.lastError());
    for (const QVariantList& row : rows) {
        for (int i = 0; i < row.count(); ++i)
            query.bindValue(i, boundValue(row.at(i)));
        if (!query.exec())
            return noted(false, query.lastError());
    }
    return noted(true, QSqlError());
}

bool HistoryDatabase::transaction()
{
    m_inTransaction = isUsable() && m_db.transaction();
    return m_inTransaction;
}

bool HistoryDatabase::writeTransaction()
{
    m_inTransaction = isUsable() && execute(QStringLiteral("BEGIN IMMEDIATE"));
    return m_inTransaction;
}

bool HistoryDatabase::commit()
{
    // Run as a statement of its own rather than through the driver, which
    // keeps no word of why a commit failed: one that waited for a lock is
    // tried again.
    const bool committed = isUsable() && execute(QStringLiteral("COMMIT"));
    if (committed)
        m_inTransaction = false;
    return committed;
}

bool HistoryDatabase::rollback()
{
    m_inTransaction = false;
    return isUsable() && m_db.rollback();
}

bool HistoryDatabase::isUsable() const
{
    return m_db.isValid() && m_db.isOpen();
}

void HistoryDatabase::setLockWait(std::chrono::milliseconds wait)
{
    m_lockWait = wait;
    m_noWaitUntil = Clock::time_point();
    applyLockWait(wait);
}

void HistoryDatabase::failWhenLocked()
{
    setLockWait(std::chrono::milliseconds(0));
}

void HistoryDatabase::applyLockWait(std::chrono::milliseconds wait)
{
    if (!isUsable() || wait == m_appliedLockWait)
        return;
    // A setting of this connection alone, which takes no lock.
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait.count())))
        m_appliedLockWait = wait;
}

void HistoryDatabase::applyLockWaitRule()
{
    if (m_lockWait.count() > 0)
        applyLockWait(Clock::now() < m_noWaitUntil ? std::chrono::milliseconds(0) : m_lockWait);
}

bool HistoryDatabase::noted(bool ok, const QSqlError& error)
{
    // SQLITE_BUSY, and SQLITE_LOCKED for a lock within the process.
    const QString code = error.nativeErrorCode();
    m_locked = !ok && (code == QLatin1String("5") || code == QLatin1String("6"));
    m_lastFailure = ok ? QString() : error.text();
    if (m_locked) {
        ++m_lockMisses;
        m_noWaitUntil = Clock::now() + AppDelays::scaled(AppDelays::HistoryReadRetry);
    }
    return ok;
}

bool HistoryDatabase::run(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    applyLockWaitRule();
    if (!query.prepare(sql))
        return noted(false, query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(boundValue(value));
    const bool ran = query.exec();
    return noted(ran, query.lastError());
}

bool HistoryDatabase::execute(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(m_db);
    return run(query, sql, values);
}
