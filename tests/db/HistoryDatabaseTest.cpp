#include "HistoryDbTest.h"
#include "OldHistorySchema.h"

#include "AppDelays.h"
#include "CachePath.h"
#include "DeviceSummaryDao.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "SqliteLock.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>

namespace {

QStringList columnsOf(const QString& table)
{
    const QSqlRecord record = QSqlDatabase::database().record(table);
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    return names;
}

QStringList tables()
{
    QStringList names = QSqlDatabase::database().tables(QSql::Tables);
    names.sort();
    return names;
}

const QStringList kAllTables = {"FILE",         "MAIN",  "NOTIFICATION", "PEERDEVTABLENAME",
                                "RECVSHAREDEV", "SEND24"};

} // namespace

TEST_F(HistoryDbTest, CreatesTheSchemaFromNothingInTheDataFolder)
{
    // The default location: the data folder, which does not exist yet (an
    // earlier case of the process may have made it).
    HistoryDatabase::deleteInstance();
    ParceloraTest::TestEnvironment::resetUserFolders();
    const QString expectedFolder = CachePath::instance()->getPath() + QStringLiteral("/history");
    ASSERT_FALSE(QFileInfo::exists(expectedFolder));

    HistoryDatabase::instance()->init();

    EXPECT_EQ(HistoryDatabase::instance()->databasePath(), expectedFolder + "/history.DB");
    EXPECT_TRUE(QFileInfo(expectedFolder + "/history.DB").isFile());
    EXPECT_EQ(tables(), kAllTables);
    EXPECT_EQ(columnsOf("MAIN"),
              QStringList({"ID", "TYPE", "TIME", "RESULT", "RECEIVED", "EXPENDED", "FILECOUNT",
                           "TRANSCOUNT", "FILESIZE", "TRANSSIZE", "PEERDEV", "RECVPATH", "THUMB",
                           "COMMENT", "HIDE"}));
    EXPECT_EQ(columnsOf("PEERDEVTABLENAME"),
              QStringList({"DEVID", "DEVNAME", "PROFILE", "OSTYPE", "HASPUSHID", "LASTEXPOSEDTIME",
                           "LASTUPDATETIME", "LASTCOMMENT", "HIDDEN", "TYPE", "CREATETIME",
                           "SHRELINKKEY", "THUMB"}));
    // Created tables carry every later column already: the checks add nothing.
    const QString schema = scalar("SELECT group_concat(sql, ';') FROM sqlite_master").toString();
    HistoryDatabase::instance()->upgradeTables();
    EXPECT_EQ(scalar("SELECT group_concat(sql, ';') FROM sqlite_master").toString(), schema);
}

TEST_F(HistoryDbTest, MigratesAnOldFileOnceAndReadsOldRowsAsNotRecorded)
{
    HistoryDatabase::deleteInstance();
    const QString old = folder() + "/old.DB";
    runSqlite3(old, std::string(OldHistorySchema) + R"(
        INSERT INTO REMOVEDTDEVTOSEND VALUES ('gone');
        INSERT INTO MAIN VALUES (7, 0, 1700000000, 0, 'dev-a', '', 'old entry');
        INSERT INTO FILE VALUES (1, 'a.txt', '/x/a.txt', 10, 10, 5, 7);
        INSERT INTO SEND24 VALUES (1, '123456', '', 1700086400, 7);
        INSERT INTO PEERDEVTABLENAME VALUES ('dev-a', 'Desk', 'Ann', 'Windows', 1, 0, NULL);
        INSERT INTO NOTIFICATION VALUES (1, '654321', 'Ann', 'dev-a', 1700000000, 1700086400,
                                         2, 20, 'hello', NULL);
    )");

    HistoryDatabase::instance()->init(old);

    EXPECT_EQ(tables(), kAllTables); // the obsolete table is gone, RECVSHAREDEV is new
    // The lookup indexes are built on the old rows, NOTIFICATION's after its
    // TIME column was added.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
              QVariant(4));
    for (const char* column : {"EXPENDED", "RECEIVED", "THUMB", "FILECOUNT", "TRANSCOUNT",
                               "FILESIZE", "TRANSSIZE", "HIDE"})
        EXPECT_TRUE(columnsOf("MAIN").contains(column)) << column;
    for (const char* column :
         {"LASTEXPOSEDTIME", "LASTCOMMENT", "HIDDEN", "TYPE", "CREATETIME", "SHRELINKKEY"})
        EXPECT_TRUE(columnsOf("PEERDEVTABLENAME").contains(column)) << column;

    const HistoryInfo entry = HistoryDao::instance()->historyById(7);
    ASSERT_TRUE(entry.isValid()); // HIDE reads 0: visible
    EXPECT_EQ(entry.countInfo().fileCount(), -1);
    EXPECT_EQ(entry.countInfo().transCount(), -1);
    EXPECT_EQ(entry.countInfo().fileSize(), -1);
    EXPECT_EQ(entry.countInfo().transSize(), -1);
    EXPECT_FALSE(entry.isReceived());
    EXPECT_EQ(entry.comment(), "old entry");
    EXPECT_EQ(entry.send24Info().key(), "123456");
    EXPECT_FALSE(entry.send24Info().isRefreshed());
    EXPECT_EQ(HistoryDao::instance()->fileList(7).count(), 1);

    PeerDevDao* devices = PeerDevDao::instance();
    EXPECT_TRUE(devices->device("dev-a").isValid());
    EXPECT_EQ(devices->type("dev-a"), 0);
    EXPECT_EQ(devices->createTime("dev-a"), at(0));
    EXPECT_EQ(NotificationDao::instance()->byId(1).time(), at(0));

    // A second start finds nothing to do.
    HistoryDatabase::deleteInstance();
    const std::string before = runSqlite3(old, ".dump");
    HistoryDatabase::instance()->init(old);
    HistoryDatabase::deleteInstance();
    EXPECT_EQ(runSqlite3(old, ".dump"), before);
    HistoryDatabase::instance()->init(dbPath()); // TearDown closes a connection
}

TEST_F(HistoryDbTest, TableNamedMainInOtherCaseStopsCreationThatStart)
{
    HistoryDatabase::deleteInstance();
    const QString odd = folder() + "/odd.DB";
    runSqlite3(odd, "CREATE TABLE Main (X INTEGER);");

    HistoryDatabase::instance()->init(odd);

    EXPECT_EQ(tables(), QStringList({"Main"}));
}

TEST_F(HistoryDbTest, EveryHelperGivesItsFailureValueWhenTheFileCannotBeOpened)
{
    HistoryDatabase::deleteInstance();
    HistoryDatabase* db = HistoryDatabase::instance();
    db->init(folder() + "/missing/folder/history.DB");

    EXPECT_FALSE(db->select("SELECT 1").next());
    EXPECT_FALSE(db->update("UPDATE MAIN SET HIDE=1"));
    EXPECT_FALSE(db->remove("DELETE FROM NOTIFICATION"));
    EXPECT_EQ(db->insert("INSERT INTO MAIN (TYPE, TIME, RESULT) VALUES(0, 0, 0)"), -1);
    EXPECT_FALSE(db->transaction());

    Entry entry;
    entry.peer = "dev";
    EXPECT_EQ(addEntry(entry), -1);
    EXPECT_FALSE(HistoryDao::instance()->historyById(1).isValid());
    EXPECT_EQ(HistoryDao::instance()->mainIdByKey("123456", now()), -1);
    EXPECT_EQ(NotificationDao::instance()->count(), 0);
    EXPECT_FALSE(PeerDevDao::instance()->updateDevice(PeerDevInfo("dev")));
    EXPECT_TRUE(PeerDevDao::instance()->recentDevices().isEmpty());
}

TEST_F(HistoryDbTest, ForeignKeysRefuseRowsOfAMissingEntry)
{
    HistoryDatabase* db = HistoryDatabase::instance();
    EXPECT_EQ(db->insert("INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID) "
                         "VALUES(?, ?, 1, 1, 5, 999)",
                         {"a", "/a"}),
              -1);
    EXPECT_EQ(
        db->insert("INSERT INTO RECVSHAREDEV (DEVID, HIDE, MAINID) VALUES(?, 0, 999)", {"dev"}),
        -1);
    EXPECT_EQ(rowCount("FILE") + rowCount("RECVSHAREDEV"), 0);
}

TEST_F(HistoryDbTest, LookupIndexesLeaveTheFileReadableTheEarlierWay)
{
    Entry entry;
    entry.peer = "dev-a";
    entry.fileCount = 2;
    addEntry(entry);
    EXPECT_EQ(
        scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
               "type='index' AND sql IS NOT NULL ORDER BY name)"),
        QVariant(QString("FILE_MAINID,MAIN_PEERDEV_TIME,NOTIFICATION_PEERDEV_TIME,SEND24_MAINID")));

    // A version that knows nothing of the indexes opens the file its own
    // way: they are not among the tables it checks, so it creates, adds and
    // drops nothing.
    HistoryDatabase::deleteInstance();
    const std::string schema = runSqlite3(dbPath(), ".schema");
    EXPECT_NE(schema.find("CREATE INDEX MAIN_PEERDEV_TIME"), std::string::npos);
    HistoryDatabase* db = HistoryDatabase::instance();
    ASSERT_TRUE(db->open(dbPath()));
    EXPECT_EQ(tables(), kAllTables);
    db->createTables();
    db->upgradeTables();
    db->dropObsoleteTables();
    // Its statements carry their values in the text, in double quotes.
    const int written = db->insert(
        R"(INSERT INTO MAIN (TYPE, TIME, RESULT, PEERDEV, RECVPATH, COMMENT, FILECOUNT, )"
        R"(TRANSCOUNT, FILESIZE, TRANSSIZE, HIDE) VALUES("0", "1714564900", "0", "dev-a", "", )"
        R"("older version", "1", "1", "10", "10", "0"))");
    ASSERT_NE(written, -1);
    ASSERT_NE(db->insert(QStringLiteral(R"(INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, )"
                                        R"(RESULT, MAINID) VALUES("b.txt", "/x/b.txt", "10", )"
                                        R"("10", "5", "%1"))")
                             .arg(written)),
              -1);
    HistoryDatabase::deleteInstance();
    EXPECT_EQ(runSqlite3(dbPath(), ".schema"), schema); // only rows were added
    EXPECT_EQ(runSqlite3(dbPath(), "PRAGMA integrity_check;"), "ok\n");

    // Back in this version the other writer's rows are found through the
    // indexes it kept current.
    HistoryDatabase::instance()->init(dbPath());
    const QList<HistoryInfo> room =
        HistoryDao::instance()->devicePage("dev-a", at(kStart + 1000), 10);
    ASSERT_EQ(room.count(), 2);
    EXPECT_EQ(room.first().id(), written);
    EXPECT_EQ(HistoryDao::instance()->fileList(written).at(0).fileName(), "b.txt");
}

// Another program holding the file locked (a database browser, a backup, a
// script): the window's thread never waits it out.

namespace {

using ParceloraTest::SqliteLock;

// Far past the moment the window waits for a lock, far short of the five
// seconds the driver waits per statement.
constexpr qint64 kWindowBoundMs = 3000;

class HistoryUnderLockTest : public HistoryDbTest,
                             public ::testing::WithParamInterface<SqliteLock::Kind>
{
protected:
    void TearDown() override
    {
        lock.reset();
        HistoryDbTest::TearDown();
    }

    // The file as earlier versions left it, with a rollback journal, and
    // another program holding it.
    void lockFileWithJournal()
    {
        Entry entry;
        entry.peer = "dev-a";
        entry.fileCount = 2;
        addEntry(entry);
        HistoryDatabase::deleteInstance();
        EXPECT_EQ(runSqlite3(dbPath(), "PRAGMA journal_mode = DELETE;"), "delete\n");
        schema = runSqlite3(dbPath(), ".schema");
        lock = std::make_unique<SqliteLock>(dbPath().toStdString(), GetParam());
        ASSERT_TRUE(lock->isHeld()) << lock->errorText();
    }

    std::unique_ptr<SqliteLock> lock;
    std::string schema;
};

} // namespace

TEST_P(HistoryUnderLockTest, AStartGoesOnAtOnceAndAltersNoTableItCannotRead)
{
    lockFileWithJournal();
    ASSERT_FALSE(HasFatalFailure());

    QElapsedTimer started;
    started.start();
    HistoryDatabase::instance()->init(dbPath());
    const qint64 took = started.elapsed();

    EXPECT_TRUE(HistoryDatabase::instance()->isOpen());
    EXPECT_LT(took, kWindowBoundMs);
    lock.reset();
    EXPECT_EQ(runSqlite3(dbPath(), ".schema"), schema);
    EXPECT_EQ(rowCount("MAIN"), 1);
    // A later start has the file to itself and gives it its write-ahead log.
    HistoryDatabase::deleteInstance();
    HistoryDatabase::instance()->init(dbPath());
    EXPECT_EQ(scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(runSqlite3(dbPath(), ".schema"), schema);
}

TEST_P(HistoryUnderLockTest, TheWindowReadsBesideIt)
{
    // The file the program made: with its log a reader and a writer do not
    // hold each other up.
    Entry entry;
    entry.peer = "dev-a";
    entry.fileCount = 2;
    const int id = addEntry(entry);
    PeerDevDao::instance()->ensureDevice("dev-a", PeerDevDao::Ordinary, false);
    lock = std::make_unique<SqliteLock>(dbPath().toStdString(), GetParam());
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();

    // A room switch: the device's summary, its first page and its exposure
    // time, twice.
    QElapsedTimer started;
    started.start();
    for (int i = 0; i < 2; ++i) {
        const DeviceSummary summary = DeviceSummaryDao::instance()->summary("dev-a", now());
        EXPECT_TRUE(summary.isComplete());
        EXPECT_TRUE(summary.record().isValid());
        EXPECT_EQ(HistoryDao::instance()->devicePage("dev-a", at(kStart + 1), 1 << 30, 4).size(),
                  1);
        PeerDevDao::instance()->setLastExposedTime("dev-a", now());
    }
    EXPECT_LT(started.elapsed(), kWindowBoundMs);
    EXPECT_EQ(HistoryDao::instance()->historyById(id).id(), id);
}

INSTANTIATE_TEST_SUITE_P(Locks, HistoryUnderLockTest,
                         ::testing::Values(SqliteLock::Write, SqliteLock::Read),
                         [](const ::testing::TestParamInfo<SqliteLock::Kind>& info) {
                             return std::string(ParceloraTest::lockKindName(info.param));
                         });
