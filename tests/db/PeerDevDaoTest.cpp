/*
 * Checks the device table that the PeerDevDao singleton keeps in the history database, on the
 * HistoryDbTest fixture whose setNow moves the time the dao reads. Each test builds device rows
 * through the dao, history entries through addEntry and notifications through the helper below. It
 * then checks what the dao answers: which kind a row keeps, when a share-link receiver is hidden,
 * which devices are listed as recent and in what order, how the table is seeded, and what a hidden
 * row still answers. Some tests delete singletons to stand for a new start, so the dao's
 * constructor runs again.
 */
#include "HistoryDbTest.h"

#include "AppDelays.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "SqliteLock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// instance() is asked each time, so after PeerDevDao::deleteInstance the next call builds a new
// object, and building it is what seeds the table in the seeding test.
PeerDevDao* dao()
{
    return PeerDevDao::instance();
}

// Stores one notification from peer dated at the given second; its key info expires one hour (3600
// s) later.
void addNotification(const QString& peer, quint32 arrived)
{
    const RecptKeyInfo keyInfo("111111", "Ann", peer, QDateTime::fromSecsSinceEpoch(arrived),
                               QDateTime::fromSecsSinceEpoch(arrived + 3600), 1, 1, QString(),
                               QByteArray());
    NotificationDao::instance()->addNotification(
        NotificationInfo(keyInfo, QDateTime::fromSecsSinceEpoch(arrived)));
}

} // namespace

TEST_F(HistoryDbTest, EnsureDeviceMakesAVisibleRowOfTheRightKind)
{
    // One case: whether a row exists beforehand (with oldType and oldHidden), the arguments given
    // to ensureDevice, and the kind the row must end with.
    struct Case
    {
        const char* name;
        bool exists;
        int oldType;
        bool oldHidden;
        int type;
        bool onlyIfHidden;
        int expectedType;
    };
    // Two traces: "visible ordinary keeps its kind" has a visible row of kind 0 and onlyIfHidden
    // set, so kind 2 is not taken and 0 stays; "removed device receives a link" has a hidden
    // kind-1 row and onlyIfHidden clear, so it ends as kind 2. In every case the row ends up
    // visible.
    const Case cases[] = {
        {"new ordinary", false, 0, false, 0, false, 0},
        {"new nearby", false, 0, false, 1, true, 1},
        {"new share-link receiver", false, 0, false, 2, true, 2},
        {"visible ordinary keeps its kind", true, 0, false, 2, true, 0},
        {"hidden takes the new kind", true, 0, true, 1, true, 1},
        {"removed device receives a link", true, 1, true, 2, false, 2},
        {"hidden receiver becomes ordinary", true, 2, true, 0, false, 0},
    };
    // n numbers the ids dev-0 to dev-6 and moves the clock 1000 s per case; n is raised before
    // setNow, so the first case runs at kStart + 1000.
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("dev-%1").arg(n++);
        if (c.exists) {
            dao()->insertDevice(PeerDevInfo(id), c.oldType);
            dao()->setHidden(id, c.oldHidden);
        }
        setNow(kStart + 1000 * n);

        dao()->ensureDevice(id, c.type, c.onlyIfHidden);

        EXPECT_EQ(dao()->type(id), c.expectedType) << c.name;
        EXPECT_FALSE(dao()->isHidden(id)) << c.name;
        EXPECT_TRUE(dao()->device(id).isValid()) << c.name;
        if (!c.exists) {
            // Only a row that ensureDevice creates must carry the current time as its creation
            // time.
            EXPECT_EQ(dao()->createTime(id), now()) << c.name;
        }
    }
}

// 259200 s is three days. At exactly kStart + 259200 the receiver is still visible, and one second
// later it is hidden, so only an age past three days hides it. An ordinary row stays visible even
// after thirty days.
TEST_F(HistoryDbTest, ShareLinkReceiversExpireAfterThreeDays)
{
    dao()->ensureDevice("receiver", 2, true);
    dao()->ensureDevice("ordinary", 0, false);

    setNow(kStart + 259200);
    dao()->hideIfExpired("receiver");
    dao()->hideIfExpired("ordinary");
    EXPECT_FALSE(dao()->isHidden("receiver"));

    setNow(kStart + 259201);
    dao()->hideIfExpired("receiver");
    dao()->hideIfExpired("ordinary");
    EXPECT_TRUE(dao()->isHidden("receiver"));
    EXPECT_FALSE(dao()->isHidden("ordinary"));

    setNow(kStart + 10 * 259200);
    dao()->hideIfExpired("ordinary");
    EXPECT_FALSE(dao()->isHidden("ordinary"));
}

// Expected order by newest activity: a (its entry at -10), c (notification at -100), receiver
// (notification at -200), then b, whose only entry is hidden. The devices with no activity come
// last, with also-quiet before quiet. old-receiver is left out because it was created four days
// back, nearby because of its kind, hidden because it is hidden, and unknown because it has no
// row.
TEST_F(HistoryDbTest, RecentDevicesAreListedByLatestActivity)
{
    const quint32 day = 86400;
    setNow(kStart - 4 * day);
    dao()->ensureDevice("old-receiver", 2, true);
    setNow(kStart - 2 * day);
    dao()->ensureDevice("receiver", 2, true);
    dao()->setHidden("receiver", true); // inside its three days it is listed all the same
    dao()->ensureDevice("nearby", 1, true);
    dao()->ensureDevice("hidden", 0, false);
    dao()->setHidden("hidden", true);
    dao()->ensureDevice("quiet", 0, false);
    dao()->ensureDevice("also-quiet", 0, false); // no activity either: equal times go by id
    dao()->ensureDevice("a", 0, false);
    dao()->ensureDevice("b", 0, false);
    dao()->ensureDevice("c", 0, false);
    setNow(kStart);

    Entry entry;
    entry.peer = "a";
    entry.time = kStart - 500;
    addEntry(entry);
    entry.time = kStart - 10; // a's latest entry is its newest activity
    addEntry(entry);
    entry.peer = "b";
    entry.time = kStart - 300;
    const int hiddenEntry = addEntry(entry);
    HistoryDao::instance()->hideHistory(hiddenEntry);
    entry.peer = "nearby";
    entry.time = kStart - 5;
    addEntry(entry);
    entry.peer = "unknown"; // no device row: never listed
    entry.time = kStart - 1;
    addEntry(entry);
    addNotification("c", kStart - 100);
    addNotification("receiver", kStart - 200);

    EXPECT_EQ(dao()->recentDevices(),
              QStringList({"a", "c", "receiver", "b", "also-quiet", "quiet"}));
    // A limit of 2 keeps the first two of the same order.
    EXPECT_EQ(dao()->recentDevices(2), QStringList({"a", "c"}));
}

// The first-init flag is cleared so that building the dao seeds the table. Rows come in
// newest-activity order: C (+30), A (+20 by its notification), B (+0). Each row has kind 0, is
// visible and has creation time 0. link-peer gets no row because its entry has type 1.
TEST_F(HistoryDbTest, DeviceTableIsSeededOnceFromHistoryAndNotifications)
{
    GlobalConfig::instance()->init();
    GlobalConfig::instance()->setFirstInitPeerDevTable(false);
    Entry entry;
    entry.peer = "B";
    entry.time = kStart;
    addEntry(entry);
    entry.peer = "A";
    entry.time = kStart + 10;
    addEntry(entry);
    entry.peer = "link-peer"; // upload kinds are not seeded
    entry.type = 1;
    addEntry(entry);
    addNotification("A", kStart + 20);
    addNotification("C", kStart + 30);

    dao(); // creating the object seeds the table

    EXPECT_EQ(rows("SELECT DEVID, TYPE, HIDDEN, CREATETIME FROM PEERDEVTABLENAME ORDER BY rowid"),
              QList<QVariantList>({{"C", 0, 0, 0}, {"A", 0, 0, 0}, {"B", 0, 0, 0}}));
    EXPECT_TRUE(GlobalConfig::instance()->getFirstInitPeerDevTable());

    // A later start seeds no more; only a device with visible entries and
    // no row gets one back.
    PeerDevDao::deleteInstance();
    exec("DELETE FROM PEERDEVTABLENAME WHERE DEVID='A'");
    entry.peer = "D";
    // Resets the upload type left by link-peer, so D's entry is an ordinary one; it is then
    // hidden, which is why D gets no row back.
    entry.type = 0;
    HistoryDao::instance()->hideHistory(addEntry(entry));
    dao();
    EXPECT_EQ(rows("SELECT DEVID FROM PEERDEVTABLENAME ORDER BY rowid"),
              QList<QVariantList>({{"C"}, {"B"}, {"A"}}));
}

// The divisor shortens the app's delays for this test, and the destructor restores them even when
// an assertion ends the test early.
TEST_F(HistoryDbTest, ADeviceFirstMetWhileAnotherProgramHoldsTheFileIsListedAfterARestart)
{
    struct ShortDelays
    {
        ShortDelays() { AppDelays::setDivisor(40); }
        ~ShortDelays() { AppDelays::setDivisor(1); }
    } shortDelays;
    GlobalConfig::instance()->init();
    dao();
    // An earlier version dropped the row of a device met under a lock; its
    // entries are there.
    Entry entry;
    entry.peer = "lost-earlier";
    addEntry(entry);
    exec("DELETE FROM PEERDEVTABLENAME WHERE DEVID='lost-earlier'");

    // A write lock on the database file from outside, so the dao's writes for met-now cannot go
    // through while it is held.
    auto lock = std::make_unique<ParceloraTest::SqliteLock>(dbPath().toStdString(),
                                                            ParceloraTest::SqliteLock::Write);
    // ASSERT stops the test if the lock could not be taken, printing the lock's reason.
    ASSERT_TRUE(lock->isHeld()) << lock->errorText();
    dao()->ensureDevice("met-now", PeerDevDao::Ordinary, false);
    dao()->setLastComment("met-now", "hello");
    // Releasing the lock and then finishing the helper's pending writes lets whatever was held
    // back reach the file before the restart.
    lock.reset();
    HistoryWriteHelper::instance()->finishPendingWrites();

    // The next start.
    HistoryWriteHelper::deleteInstance();
    // The dao and the database singletons are dropped and the database reopened on the same file,
    // so the next dao() reads everything from disk, as a new process would.
    PeerDevDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    HistoryDatabase::instance()->init(dbPath());
    const QStringList listed = dao()->recentDevices();
    EXPECT_TRUE(listed.contains("met-now")) << listed.join(' ').toStdString();
    // lost-earlier has visible entries but no row, and it is listed after the restart just as A
    // came back in the seeding test.
    EXPECT_TRUE(listed.contains("lost-earlier")) << listed.join(' ').toStdString();
    EXPECT_EQ(dao()->lastComment("met-now"), "hello");
}

TEST_F(HistoryDbTest, PeersAreOrderedByTheirNewestEntry)
{
    // A peer's rows are not written in time order (a transfer that ended
    // earlier can be stored later); the order follows each peer's newest
    // time, not whichever row the grouping happens to keep.
    // B's newest row is written last, D's first, so neither the first nor the
    // last row of a group gives the order by chance.
    const std::pair<const char*, quint32> entries[] = {{"B", 0}, {"A", 10}, {"B", 50}};
    for (const auto& [peer, offset] : entries) {
        Entry entry;
        entry.peer = peer;
        entry.time = kStart + offset;
        addEntry(entry);
    }
    addNotification("D", kStart + 40);
    addNotification("C", kStart + 30);
    addNotification("D", kStart + 5);

    // B's newest time, +50, beats A's +10. D's newest, +40, beats C's +30, even though D's
    // last-written notification is at +5.
    EXPECT_EQ(dao()->historyPeers(), QStringList({"B", "A"}));
    EXPECT_EQ(dao()->notificationPeers(), QStringList({"D", "C"}));
}

TEST_F(HistoryDbTest, HiddenDevicesAreInvisibleToLookupsButStillAnswer)
{
    dao()->ensureDevice("dev", 2, true);
    // updateDevice fills name, profile, OS type, push flag and thumbnail, and returns true on
    // success; the thumbnail is given with an explicit length of 6.
    EXPECT_TRUE(dao()->updateDevice(
        PeerDevInfo("dev", "Desk", "Ann", "Windows", true, QByteArray("\xff\xd8jpeg", 6))));
    EXPECT_TRUE(dao()->setLastComment("dev", "hello"));
    EXPECT_TRUE(dao()->setLastExposedTime("dev", at(kStart + 7)));
    EXPECT_TRUE(dao()->setShareLinkKey("dev", "123456"));

    const PeerDevInfo info = dao()->device("dev");
    ASSERT_TRUE(info.isValid());
    EXPECT_EQ(info.devName(), "Desk");
    EXPECT_EQ(info.profile(), "Ann");
    EXPECT_EQ(info.osType(), "Windows");
    EXPECT_TRUE(info.hasPushId());
    EXPECT_EQ(info.thumb(), QByteArray("\xff\xd8jpeg", 6));
    EXPECT_EQ(dao()->lastComment("dev"), "hello");
    EXPECT_EQ(dao()->shareLinkKey("dev"), "123456");

    // Once hidden, device() and lastComment act as if the row were gone, while exists, type,
    // isHidden, createTime and lastExposedTime still read it.
    dao()->setHidden("dev", true);
    EXPECT_FALSE(dao()->device("dev").isValid());
    EXPECT_TRUE(dao()->lastComment("dev").isEmpty());
    EXPECT_TRUE(dao()->exists("dev"));
    EXPECT_EQ(dao()->type("dev"), 2);
    EXPECT_TRUE(dao()->isHidden("dev"));
    EXPECT_EQ(dao()->createTime("dev"), now());
    EXPECT_EQ(dao()->lastExposedTime("dev"), at(kStart + 7));

    dao()->removeDevice("dev");
    EXPECT_FALSE(dao()->exists("dev"));
    // With no row, type answers 0 and createTime answers second 0 of the epoch.
    EXPECT_EQ(dao()->type("dev"), 0);
    EXPECT_EQ(dao()->createTime("dev"), at(0));
    EXPECT_NE(dao()->insertDevice(PeerDevInfo("x"), 0), -1);
    // insertDevice gives -1 when the device already has a row.
    EXPECT_EQ(dao()->insertDevice(PeerDevInfo("x"), 0), -1); // one row per device
}

// Runs without the database fixture. Entries of the second list missing from the first come first,
// in their order and with repeats kept (C, C); A is already in the first list and is not added
// again; the first list follows.
TEST(PeerDevDaoTest, MergeTakesTheMissingExtrasFirst)
{
    PeerDevDao* devices = PeerDevDao::instance();
    EXPECT_EQ(devices->mergeDeviceLists({"A", "B"}, {"C", "A", "C"}),
              QStringList({"C", "C", "A", "B"}));
    // Deleting the singleton means a later test builds its own object.
    PeerDevDao::deleteInstance();
}
