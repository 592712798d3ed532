/*
 * Stores transfer records in the history database through HistoryWriteHelper and HistoryDao and
 * reads them back, checking each field, the per-file rows and the share-link (SEND24) row. Most
 * tests use the HistoryDbTest fixture, whose addEntry, scalar, rowCount and exec helpers reach the
 * same database the DAO writes to. HistoryWriteHelperTest instead calls the helper's conversion
 * methods with no database and deletes its singleton afterwards. Writes are checked to be all or
 * nothing, both when a trigger refuses one row and when a child process is killed part way. Stored
 * times are checked to clamp to the unsigned 32-bit second range.
 */
#include "HistoryDbTest.h"

#include "ChildProcess.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "ParamDownload.h"
#include "ParamLinkSharingDownload.h"
#include "TestEnvironment.h"
#include "TransInfoGroup.h"

#include <velkaro/runtime/BaseTask.h>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Fills a received key download with every optional field set. The file ids x1..x3 are there to
// show that storing replaces them with row positions. The sizes total 600 bytes with 150 moved,
// which the test reads back as the entry's counts.
TransInfoGroup& fillReceive(TransInfoGroup& record)
{
    record.setType(2);
    record.setParam(ParamDownload("123456", "", ""));
    record.setPeerDevId("dev-a");
    record.setComment("holiday pictures");
    record.setKey("123456");
    record.setLink("https://link/123456");
    // The expiry is one day, 86400 seconds, after the transfer time set below.
    record.setExpireTime(QDateTime::fromSecsSinceEpoch(HistoryDbTest::kStart + 86400));
    record.setTime(QDateTime::fromSecsSinceEpoch(HistoryDbTest::kStart));
    record.setStatus(Velkaro::BaseTask::FINISHED_SUCCESS);
    // The thumbnail holds an embedded zero byte, so the explicit length of 10 keeps the bytes
    // after it. The readback compares all ten.
    record.setThumbnail(QByteArray("\x89PNG\0thumb", 10));
    TransFileStateList files;
    files.append(TransFileState("x1", "/in/a.jpg", "a.jpg", 100, 100, 5));
    files.append(TransFileState("x2", "/in/b.jpg", "b.jpg", 200, 50, 2));
    files.append(TransFileState("x3", "/in/sub/c.jpg", "sub/c.jpg", 300, 0, 1));
    record.setFiles(files);
    return record;
}

} // namespace

TEST_F(HistoryDbTest, StoresATransferAndReadsItBackWithFilesAndShareLink)
{
    GlobalConfig::instance()->init();
    // The receive folder is set because a ParamDownload record takes its receive path from
    // GlobalConfig.
    GlobalConfig::instance()->setRecvPath(folder());
    TransInfoGroup record;
    fillReceive(record);

    // write returns the new MAIN row id, or -1 when the record could not be stored.
    const int id = HistoryWriteHelper::instance()->write(record);
    ASSERT_NE(id, -1);

    const HistoryInfo entry = HistoryDao::instance()->historyById(id);
    ASSERT_TRUE(entry.isValid());
    EXPECT_EQ(entry.id(), id);
    EXPECT_EQ(entry.type(), 2);
    // FINISHED_SUCCESS maps to result 0; see the result code table in
    // ResultCodeFollowsStatusAndUserCancel.
    EXPECT_EQ(entry.result(), 0);
    EXPECT_EQ(entry.time(), at(kStart));
    EXPECT_EQ(entry.peerDev(), "dev-a");
    EXPECT_EQ(entry.comment(), "holiday pictures");
    EXPECT_EQ(entry.recvPath(), GlobalConfig::instance()->getRecvPath());
    EXPECT_EQ(entry.thumb(), QByteArray("\x89PNG\0thumb", 10));
    EXPECT_FALSE(entry.isReceived());
    EXPECT_EQ(entry.countInfo().fileCount(), 3);
    EXPECT_EQ(entry.countInfo().transCount(), 2);
    // fileSize is the sum 100+200+300 and transSize the sum 100+50+0 over the three files.
    EXPECT_EQ(entry.countInfo().fileSize(), 600);
    EXPECT_EQ(entry.countInfo().transSize(), 150);
    EXPECT_EQ(entry.send24Info().key(), "123456");
    EXPECT_EQ(entry.send24Info().url(), "https://link/123456");
    EXPECT_EQ(entry.send24Info().expireTime(), at(kStart + 86400));
    EXPECT_FALSE(entry.send24Info().isRefreshed());

    const TransFileStateList files = HistoryDao::instance()->fileList(id);
    ASSERT_EQ(files.count(), 3);
    // The stored ids are row positions, not the x1..x3 the record carried.
    EXPECT_EQ(files.at(0).id(), "0");
    EXPECT_EQ(files.at(2).id(), "2");
    EXPECT_EQ(files.at(2).fileName(), "sub/c.jpg");
    EXPECT_EQ(files.at(2).filePath(), "/in/sub/c.jpg");
    EXPECT_EQ(files.at(1).fileSize(), 200);
    EXPECT_EQ(files.at(1).transSize(), 50);
    EXPECT_EQ(files.at(1).state(), 2);
}

TEST_F(HistoryDbTest, FileIdsAreTheRowPositionInHexadecimal)
{
    Entry entry;
    // Seventeen files is the smallest count whose last position needs two hex digits: position 16
    // is written 10.
    entry.fileCount = 17;
    const int id = addEntry(entry);
    const TransFileStateList files = HistoryDao::instance()->fileList(id);
    ASSERT_EQ(files.count(), 17);
    QStringList ids;
    for (int i = 0; i < files.count(); ++i)
        ids.append(files.at(i).id());
    EXPECT_EQ(ids.join(','), "0,1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10");
    EXPECT_EQ(files.at(16).fileName(), "file16");
}

// Entries from addEntry all default to the start second, so each later entry of one peer is moved
// on by a second.
TEST_F(HistoryDbTest, EntriesOfOnePeerGetUniqueTimes)
{
    Entry a;
    a.peer = "dev-a";
    const int first = addEntry(a);
    HistoryDao::instance()->hideHistory(first); // hidden entries still hold their second
    const int second = addEntry(a);
    const int third = addEntry(a);
    Entry other = a;
    other.peer = "dev-b";
    const int fourth = addEntry(other);
    Entry nobody;
    // An entry with no peer forms its own sequence and is stored as an empty string, not NULL.
    const int fifth = addEntry(nobody);
    const int sixth = addEntry(nobody);

    const auto timeOf = [](int id) {
        return scalar("SELECT TIME FROM MAIN WHERE ID=?", {id}).toLongLong();
    };
    EXPECT_EQ(timeOf(first), kStart);
    EXPECT_EQ(timeOf(second), kStart + 1);
    EXPECT_EQ(timeOf(third), kStart + 2);
    // Another peer's sequence starts again at kStart.
    EXPECT_EQ(timeOf(fourth), kStart);
    EXPECT_EQ(timeOf(fifth), kStart);
    EXPECT_EQ(timeOf(sixth), kStart + 1);
    EXPECT_EQ(scalar("SELECT PEERDEV FROM MAIN WHERE ID=?", {fifth}), QVariant(QString("")));
}

TEST_F(HistoryDbTest, LogsTheProgressOfALongWrite)
{
    // Progress is printed only with the console flag on. It is switched off again before any
    // assertion can end the test early and leave it on.
    GlobalConfig::instance()->setConsole(true);
    Entry entry;
    entry.fileCount = 250;
    testing::internal::CaptureStdout();
    const int id = addEntry(entry);
    const std::string out = testing::internal::GetCapturedStdout();
    GlobalConfig::instance()->setConsole(false);

    ASSERT_NE(id, -1);
    EXPECT_EQ(rowCount("FILE"), 250);
    // The output is one start line with the file count, one line after every 100 files (here 100
    // and 200), then a closing line. The two spaces before "file count" are part of the format.
    const std::string expected = "insert file start : 250\nmain id " + std::to_string(id) +
                                 "  file count 100\nmain id " + std::to_string(id) +
                                 "  file count 200\nwrite completed\n";
    EXPECT_EQ(out, expected);
}

// A refused row anywhere in an entry leaves no part of it behind.
struct FailingWrite
{
    // Suffix for the generated test name.
    const char* name;
    // SQL creating a trigger named refuse, which the test drops by that name once the failure has
    // been seen.
    const char* trigger;
};

class FailedWriteTest : public HistoryDbTest, public testing::WithParamInterface<FailingWrite>
{
};

TEST_P(FailedWriteTest, LeavesNoVisiblePartOfTheEntry)
{
    // The good entry is stored before the trigger exists, which gives the baseline counts the
    // failed write must not change.
    Entry good;
    good.peer = "dev-a";
    good.fileCount = 2;
    ASSERT_NE(addEntry(good), -1);
    const int mainRows = rowCount("MAIN");
    const int fileRows = rowCount("FILE");
    const int send24Rows = rowCount("SEND24");
    exec(GetParam().trigger);

    Entry bad = good;
    // The bad copy has its own key and more files, so any surviving rows of it would show up in
    // the key lookup and the FILE count.
    bad.key = "777777";
    bad.fileCount = 8;
    EXPECT_EQ(addEntry(bad), -1);

    EXPECT_EQ(rowCount("MAIN"), mainRows);
    EXPECT_EQ(rowCount("FILE"), fileRows);
    EXPECT_EQ(rowCount("SEND24"), send24Rows);
    EXPECT_EQ(HistoryDao::instance()->mainIdByKey("777777", now()), -1);
    // The shared peer's page must still hold only the good entry, so a MAIN row left behind by the
    // bad write would show here.
    EXPECT_EQ(HistoryDao::instance()->devicePage("dev-a", at(kStart + 100), 10).count(), 1);
    // Nothing is left half open: the next entry is stored normally.
    exec("DROP TRIGGER refuse");
    // Storing the same entry now succeeds, which would not happen if the refused write had left
    // its transaction open.
    EXPECT_NE(addEntry(bad), -1);
    EXPECT_EQ(rowCount("FILE"), fileRows + 8);
}

// The triggers refuse the fifth FILE row (the fixture names files from file0), the SEND24 row and
// the MAIN row, covering a failure in each of the three tables.
INSTANTIATE_TEST_SUITE_P(
    History, FailedWriteTest,
    testing::Values(FailingWrite{"FifthFile",
                                 "CREATE TRIGGER refuse BEFORE INSERT ON FILE WHEN "
                                 "NEW.NAME = 'file4' BEGIN SELECT RAISE(ABORT, 'refused'); END"},
                    FailingWrite{"Send24Row", "CREATE TRIGGER refuse BEFORE INSERT ON SEND24 "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
                    FailingWrite{"MainRow", "CREATE TRIGGER refuse BEFORE INSERT ON MAIN "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"}),
    [](const testing::TestParamInfo<FailingWrite>& info) { return info.param.name; });

// The write helper without a database.
class HistoryWriteHelperTest : public ::testing::Test
{
protected:
    ~HistoryWriteHelperTest() override
    {
        // Deletes the helper singleton so the next test builds a fresh one, then calls
        // releaseSettings.
        HistoryWriteHelper::deleteInstance();
        releaseSettings();
    }
};

TEST_F(HistoryWriteHelperTest, ResultCodeFollowsStatusAndUserCancel)
{
    struct Case
    {
        int status;
        bool userCanceled;
        int result;
    };
    // Success is 0 and error is 1 whatever the cancel flag. A cancel is 2, or 3 when the user
    // cancelled. Status 0, and any other status such as ERROR_SERVER_NETWORK, gives 0.
    const Case cases[] = {
        {Velkaro::BaseTask::FINISHED_SUCCESS, true, 0},
        {Velkaro::BaseTask::FINISHED_ERROR, false, 1},
        {Velkaro::BaseTask::FINISHED_ERROR, true, 1},
        {Velkaro::BaseTask::FINISHED_CANCEL, false, 2},
        {Velkaro::BaseTask::FINISHED_CANCEL, true, 3},
        {0, false, 0},
        {Velkaro::BaseTask::ERROR_SERVER_NETWORK, true, 0},
    };
    HistoryWriteHelper* writer = HistoryWriteHelper::instance();
    for (const Case& c : cases) {
        EXPECT_EQ(writer->resultCode(c.status, c.userCanceled), c.result) << c.status;
        TransInfoGroup record;
        // With status 0 the record's status is left unset, so makeHistoryInfo is also checked on
        // the default.
        if (c.status != 0)
            record.setStatus(c.status);
        record.setUserCanceled(c.userCanceled);
        // makeHistoryInfo must store as its result the same code that resultCode returns.
        EXPECT_EQ(writer->makeHistoryInfo(record).result(), c.result) << c.status;
    }
}

TEST_F(HistoryWriteHelperTest, OnlyAKeyDownloadCarriesTheReceiveFolder)
{
    GlobalConfig::instance()->init();
    HistoryWriteHelper* writer = HistoryWriteHelper::instance();
    TransInfoGroup record;
    // A record with no param carries no receive path, and its HistoryInfo leaves the path unset
    // rather than empty.
    EXPECT_TRUE(writer->recvPathOf(record).isEmpty());
    EXPECT_FALSE(writer->makeHistoryInfo(record).isRecvPathSet());

    record.setParam(ParamDownload("123456", "", ""));
    EXPECT_EQ(writer->recvPathOf(record), GlobalConfig::instance()->getRecvPath());
    EXPECT_FALSE(writer->recvPathOf(record).isEmpty());
    EXPECT_TRUE(writer->makeHistoryInfo(record).isRecvPathSet());

    // A link-sharing download is not a key download, so it carries no receive path.
    record.setParam(ParamLinkSharingDownload("123456", "", ""));
    EXPECT_TRUE(writer->recvPathOf(record).isEmpty());
    EXPECT_FALSE(writer->makeHistoryInfo(record).isRecvPathSet());
}

TEST_F(HistoryWriteHelperTest, TakesOptionalValuesOnlyWhenTheyWereSet)
{
    HistoryWriteHelper* writer = HistoryWriteHelper::instance();
    TransInfoGroup record;
    // Only the type is set. That alone makes a valid HistoryInfo, which has no id (-1) until it is
    // written.
    record.setType(0);
    HistoryInfo entry = writer->makeHistoryInfo(record);
    EXPECT_TRUE(entry.isValid());
    EXPECT_EQ(entry.id(), -1);
    EXPECT_FALSE(entry.isCommentSet());
    EXPECT_FALSE(entry.isPeerDevSet());
    EXPECT_FALSE(entry.isThumbSet());
    EXPECT_FALSE(entry.isReceivedSet());
    // An unset key still gives a share-link part: empty, expiring at second 0.
    EXPECT_TRUE(entry.send24Info().key().isEmpty());
    EXPECT_TRUE(entry.send24Info().url().isEmpty());
    EXPECT_EQ(entry.send24Info().expireTime(), QDateTime::fromSecsSinceEpoch(0));

    // A null QString still counts as set: the flag follows the setter call, not the value.
    record.setComment(QString());
    record.setPeerDevId("dev");
    entry = writer->makeHistoryInfo(record);
    EXPECT_TRUE(entry.isCommentSet());
    EXPECT_TRUE(entry.comment().isEmpty());
    EXPECT_EQ(entry.peerDev(), "dev");
}

TEST_F(HistoryDbTest, ARecordWithoutKeyIsStoredWithAnEmptyShareLinkPart)
{
    TransInfoGroup record;
    record.setType(0);
    record.setTime(at(kStart));
    // Written through the helper, the keyless record still gets exactly one SEND24 row.
    const int id = HistoryWriteHelper::instance()->write(record);
    ASSERT_NE(id, -1);
    const Send24Info send24 = HistoryDao::instance()->send24Info(id);
    EXPECT_TRUE(send24.key().isEmpty());
    EXPECT_EQ(send24.expireTime(), at(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SEND24 WHERE MAINID=?", {id}).toInt(), 1);
}

TEST_F(HistoryDbTest, ACrashDuringTheWriteLeavesNoPartOfTheEntry)
{
    Entry earlier;
    earlier.peer = "crash-peer";
    earlier.fileCount = 3;
    ASSERT_NE(addEntry(earlier), -1);
    // Closes this process's connection before the file size is read and before the child opens the
    // file.
    HistoryDatabase::deleteInstance();
    const qint64 size = QFileInfo(dbPath()).size();

    // The entry needs far more room than the limit leaves, so the writer is
    // killed part way.
    const auto result = ParceloraTest::ChildProcess::run(
        ParceloraTest::TestEnvironment::binDir() + "/parcelora_db_crashwriter",
        {dbPath().toStdString(), "2000", std::to_string(size + 64 * 1024)});
    // The third argument is a size 64 KiB above the current file. The child must die of SIGXFSZ,
    // the signal for passing a file size limit, and its exit is reported as 128 plus that number.
    EXPECT_EQ(result.exitCode, 128 + SIGXFSZ) << result.out << result.err;

    // After reopening, only the earlier entry's one MAIN, three FILE and one SEND24 rows may
    // remain.
    HistoryDatabase::instance()->init(dbPath());
    EXPECT_EQ(rowCount("MAIN"), 1);
    EXPECT_EQ(rowCount("FILE"), 3);
    EXPECT_EQ(rowCount("SEND24"), 1);
    EXPECT_EQ(HistoryDao::instance()->devicePage("crash-peer", at(kStart + 100), 10).count(), 1);
}

TEST_F(HistoryDbTest, TimesBeyondTheStoredRangeStopAtItsEnds)
{
    // A far expiry must not wrap round into an early one, nor a time before
    // 1970 into one late in this century.
    const QDateTime before1970 = QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime after2106 = QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC);
    struct Case
    {
        const char* name;
        QDateTime time;
        QDateTime expire;
        qint64 storedTime;
        qint64 storedExpire;
    };
    // Stored seconds clamp to 0..4294967295: the year 2200 becomes the top value and 1960 becomes
    // 0. If it wrapped instead, the 2200 expiry of 7258118400 s would become 2963151104, which is
    // before the 3000000000 at which the key is looked up at the end.
    const Case cases[] = {
        {"far expiry", at(kStart), after2106, kStart, 4294967295LL},
        {"last second", at(kStart + 1), at(4294967295U), kStart + 1, 4294967295LL},
        {"before 1970", before1970, at(kStart + 100), 0, kStart + 100},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The keys 800000, 800001 and 800002 keep the cases' SEND24 rows apart. The first key is
        // the one looked up at the end.
        const QString key = QString::number(800000 + n++);
        HistoryInfo info(0, 0, makeFiles(1), c.time,
                         Send24Info(key, "https://link/" + key, c.expire, false));
        // Each case has its own peer, so no entry is moved on by a same-peer neighbour and the
        // stored TIME is the given one.
        info.setPeerDev(QString::fromLatin1(c.name));
        const int id = HistoryDao::instance()->writeHistory(info);
        ASSERT_NE(id, -1) << c.name;
        EXPECT_EQ(scalar("SELECT TIME FROM MAIN WHERE ID=?", {id}).toLongLong(), c.storedTime)
            << c.name;
        EXPECT_EQ(scalar("SELECT EXPTIME FROM SEND24 WHERE MAINID=?", {id}).toLongLong(),
                  c.storedExpire)
            << c.name;
    }
    // The far expiry keeps its key current long after the wrapped value would
    // have ended it.
    EXPECT_NE(HistoryDao::instance()->mainIdByKey("800000", at(3000000000U)), -1);
}
