/*
 * Exercises HistoryWriter, which takes HistoryInfo entries plus a database path and later reports
 * each new id, or -1, to a callback tied to a receiver object. The callback comes through the
 * event loop, so the tests pump it with runUntil or block with finishPending. They then compare
 * the stored rows with a direct HistoryDao write. Other cases hold the file from a second
 * connection or a SqliteLock, destroy the writer with work still queued, point it at a missing
 * file, and run a 100000-file write through HistoryWriteHelper::writeLater while device rows
 * change.
 */
#include "HistoryDbTest.h"

#include "AppDelays.h"
#include "HistoryDao.h"
#include "HistoryWriteHelper.h"
#include "HistoryWriter.h"
#include "PeerDevDao.h"
#include "Send24Info.h"
#include "SqliteLock.h"
#include "TestDelays.h"
#include "TransInfoGroup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Entries stored on the writer's own thread and connection, told back on the
// thread that made the writer.

namespace {

class HistoryWriterTest : public HistoryDbTest
{
protected:
    // Builds the same entry every time except for peer and file count, so a writer's rows can be
    // compared column by column with a direct write.
    static HistoryInfo entryOf(const QString& peer, int files)
    {
        HistoryInfo info(2, 0, makeFiles(files), at(kStart),
                         Send24Info("123456", "https://link/123456", at(kStart + 60), false));
        info.setPeerDev(peer);
        info.setComment("words");
        info.setThumb(QByteArray("thumb"));
        return info;
    }
};

// Runs the event loop until the condition holds or the deadline passes;
// whether it held.
template <class Condition>
bool runUntil(Condition condition,
              std::chrono::milliseconds deadline = ParceloraTest::TestDelays::Deadline)
{
    // processEvents waits at most 50 ms for an event, so the deadline is checked at least that
    // often even when nothing arrives.
    const QDeadlineTimer until(deadline.count());
    while (!condition()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

TEST_F(HistoryWriterTest, TheWriterTellsEachEntryInOrderOnceItIsStoredAsTheProgramWouldStoreIt)
{
    // The direct write fixes the id that the writer's entries follow and the rows they must match.
    const int direct = HistoryDao::instance()->writeHistory(entryOf("dev-a", 3));
    ASSERT_NE(direct, -1);
    HistoryWriter writer;
    QObject receiver;
    QList<int> told;
    QList<int> storedWhenTold;
    for (int i = 0; i < 3; ++i) {
        writer.write(entryOf("dev-a", 3), dbPath(), &receiver, [&](int id) {
            told.append(id);
            // Counting the row inside the callback shows the entry is committed and visible to the
            // test's connection before it is reported.
            storedWhenTold.append(scalar("SELECT COUNT(*) FROM MAIN WHERE ID=?", {id}).toInt());
        });
    }
    // Never from within write: the outcome comes through the event loop.
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(writer.isPending());
    runUntil([&] { return told.size() == 3; });
    EXPECT_FALSE(writer.isPending());

    // Ids run on from the direct write in the order write was called.
    EXPECT_EQ(told, (QList<int>{direct + 1, direct + 2, direct + 3}));
    EXPECT_EQ(storedWhenTold, (QList<int>{1, 1, 1}));
    const QString main = QStringLiteral(
        "SELECT TYPE, RESULT, PEERDEV, RECVPATH, COMMENT, FILECOUNT, TRANSCOUNT, FILESIZE, "
        "TRANSSIZE, HIDE, THUMB FROM MAIN WHERE ID=?");
    const QString files =
        QStringLiteral("SELECT NAME, PATH, FILESIZE, TRANSSIZE, RESULT FROM FILE WHERE MAINID=? "
                       "ORDER BY ID");
    const QString send24 =
        QStringLiteral("SELECT KEY, URL, EXPTIME, REFRESHED FROM SEND24 WHERE MAINID=?");
    // TIME is left out of the compared columns because each same-peer entry gets the next second,
    // four distinct ones in all.
    for (int id : told) {
        EXPECT_EQ(rows(main, {id}), rows(main, {direct}));
        EXPECT_EQ(rows(files, {id}), rows(files, {direct}));
        EXPECT_EQ(rows(send24, {id}), rows(send24, {direct}));
    }
    // The unique seconds of one peer hold across connections.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT TIME) FROM MAIN").toInt(), 4);
}

TEST_F(HistoryWriterTest, TheWriterWaitsForAnotherConnectionsWriteAndThenStores)
{
    QList<int> told;
    {
        // A second connection takes the write lock with BEGIN IMMEDIATE and adds a device row
        // before the writer is given its entry.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
        other.setDatabaseName(dbPath());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(lock.exec("INSERT INTO PEERDEVTABLENAME (DEVID) VALUES ('dev-x')"));

        HistoryWriter writer;
        QObject receiver;
        writer.write(entryOf("dev-a", 2), dbPath(), &receiver, [&](int id) { told.append(id); });
        // The lock is released before the event loop runs. The writer's result must then be a real
        // id, not -1.
        ASSERT_TRUE(lock.exec("COMMIT"));
        runUntil([&] { return !told.isEmpty(); });
        // The connection is closed, and its handle leaves scope, before removeDatabase, which
        // expects no live handles.
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
    ASSERT_EQ(told.size(), 1);
    EXPECT_NE(told[0], -1);
    EXPECT_EQ(rowCount("MAIN"), 1);
    // The other connection's committed device row stays alongside the entry.
    EXPECT_EQ(rowCount("PEERDEVTABLENAME"), 1);
}

TEST_F(HistoryWriterTest, TheWriterStoresEverythingBeforeItGoesAndTellsNoReceiverThatIsGone)
{
    int told = 0;
    {
        // The writer's destructor must finish every queued entry: 5 entries of 2000 files give the
        // 10000 FILE rows checked below.
        HistoryWriter writer;
        auto receiver = std::make_unique<QObject>();
        for (int i = 0; i < 5; ++i)
            writer.write(entryOf("dev-a", 2000), dbPath(), receiver.get(), [&](int) { ++told; });
        // Deleting the receiver first means no callback may run, not even for entries finished
        // afterwards.
        receiver.reset();
        // Gone with entries still queued or being stored.
    }
    // Any callback already posted would be delivered here, so told staying 0 shows that none was
    // posted.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(rowCount("MAIN"), 5);
    EXPECT_EQ(rowCount("FILE"), 10000);
    EXPECT_EQ(rowCount("SEND24"), 5);
}

TEST_F(HistoryWriterTest, TheWriterTellsAFailureForAFileThatIsNotThere)
{
    // The writer must not create a database file that is not there.
    const QString missing = folder() + QStringLiteral("/missing.DB");
    HistoryWriter writer;
    QObject receiver;
    QList<int> told;
    writer.write(entryOf("dev-a", 1), missing, &receiver, [&](int id) { told.append(id); });
    // An empty path fails the same way.
    writer.write(entryOf("dev-a", 1), QString(), &receiver, [&](int id) { told.append(id); });
    // Waits for both and tells them before it returns.
    writer.finishPending();
    EXPECT_EQ(told, (QList<int>{-1, -1}));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(rowCount("MAIN"), 0);
}

namespace {

using ParceloraTest::SqliteLock;

struct WriterLockCase
{
    const char* name;
    SqliteLock::Kind kind;
    // With the file's write-ahead log a reader holds no writer up.
    bool writtenWhileHeld;
};

// Lets gtest print a case by its name.
void PrintTo(const WriterLockCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryWriterLockTest : public HistoryWriterTest,
                              public ::testing::WithParamInterface<WriterLockCase>
{
protected:
    void TearDown() override
    {
        // Delays go back to normal even when the test fails, so later tests wait their full times.
        AppDelays::setDivisor(1);
        HistoryWriterTest::TearDown();
    }
};

} // namespace

TEST_P(HistoryWriterLockTest, AnEntryWaitsForTheLockHoweverLongItLastsAndIsWrittenOnceItGoes)
{
    const WriterLockCase& c = GetParam();
    // Divides the app's delays by 40 so the lock waits in this test pass quickly.
    AppDelays::setDivisor(40);
    // The lock stays held until lock.reset() below.
    auto lock = std::make_unique<SqliteLock>(dbPath().toStdString(), c.kind);
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();

    HistoryWriter writer;
    QObject receiver;
    QList<int> told;
    writer.write(entryOf("dev-a", 2), dbPath(), &receiver, [&](int id) { told.append(id); });
    if (c.writtenWhileHeld) {
        EXPECT_TRUE(runUntil([&] { return !told.isEmpty(); }));
    } else {
        // The lock outlasts the close's wait several times over.
        const auto held = 3 * AppDelays::scaled(AppDelays::HistoryLockWait);
        // Waiting three times the scaled HistoryLockWait with nothing reported shows the writer
        // keeps waiting instead of giving up with -1.
        EXPECT_FALSE(runUntil([&] { return !told.isEmpty(); }, held)) << told.value(0);
    }
    lock.reset();

    // Once the lock goes, the entry must be stored with a real id and exactly its two file rows.
    ASSERT_TRUE(runUntil([&] { return !told.isEmpty(); }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_NE(told[0], -1);
    EXPECT_EQ(rowCount("MAIN"), 1);
    EXPECT_EQ(rowCount("FILE"), 2);
}

// A write lock holds the writer until it is released; a read lock does not.
const WriterLockCase writerLockCases[] = {
    {"write", SqliteLock::Write, false},
    {"read", SqliteLock::Read, true},
};

INSTANTIATE_TEST_SUITE_P(Locks, HistoryWriterLockTest, ::testing::ValuesIn(writerLockCases),
                         [](const ::testing::TestParamInfo<WriterLockCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HistoryWriterTest, TheWindowsChangesDuringALargeEntryAreAllStoredAndTheEntryIsSeenWhole)
{
    const int devices = 40;
    PeerDevDao* table = PeerDevDao::instance();
    // Forty device rows give the paced changes different rows to touch while the entry is written.
    for (int i = 0; i < devices; ++i)
        ASSERT_NE(table->insertDevice(PeerDevInfo(QStringLiteral("dev-%1").arg(i)), 0), -1);

    TransInfoGroup record;
    record.setType(2);
    record.setPeerDevId("dev-big");
    record.setKey("654321");
    record.setTime(at(kStart));
    record.setExpireTime(at(kStart + 86400));
    // 100000 files keep the write running across many timer ticks.
    record.setFiles(makeFiles(100000));
    HistoryWriteHelper* helper = HistoryWriteHelper::instance();
    QObject receiver;
    QList<int> told;
    // writeLater returns at once; the entry's id comes back through the callback on receiver.
    helper->writeLater(record, &receiver, [&](int id) { told.append(id); });

    // Changes asked at the window's pace while the entry is being stored,
    // each device's last one to be kept; a reader never sees the entry in
    // part.
    QHash<QString, QString> last;
    QList<int> seenFiles;
    int asked = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // The timer stops itself once the helper has nothing pending, which ends the runUntil wait
        // below.
        if (!helper->hasPendingWrites()) {
            pace.stop();
            return;
        }
        const QString device = QStringLiteral("dev-%1").arg(asked % devices);
        const QString comment = QStringLiteral("c%1").arg(asked++);
        table->setLastComment(device, comment);
        last.insert(device, comment);
        // Counts the files of visible entries on the test's connection at every tick. With only
        // this entry written, the count may be only 0 or all 100000.
        seenFiles.append(scalar("SELECT COUNT(*) FROM FILE JOIN MAIN ON MAIN.ID = FILE.MAINID "
                                "WHERE MAIN.HIDE = 0")
                             .toInt());
    });
    pace.start(20);
    ASSERT_TRUE(runUntil([&] { return !pace.isActive(); }));
    // Makes sure the entry is finished and its callback delivered before told is checked.
    helper->finishPendingWrites();
    EXPECT_GT(asked, 0);

    ASSERT_EQ(told.size(), 1);
    ASSERT_NE(told[0], -1);
    EXPECT_EQ(HistoryDao::instance()->fileList(told[0]).count(), 100000);
    EXPECT_EQ(HistoryDao::instance()->historyById(told[0]).send24Info().key(), "654321");
    for (int files : seenFiles)
        EXPECT_TRUE(files == 0 || files == 100000) << files;
    // Each device must hold its last comment, so no change made during the write was lost or
    // replaced by an older one.
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        EXPECT_EQ(table->lastComment(it.key()).toStdString(), it.value().toStdString());
}
