// The device list's facts read for all devices at once, against files written
// by the program's own writers, and checked against the per-device lookups.
#include "HistoryDbTest.h"

#include "DeviceSummaryDao.h"
#include "HistoryDao.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "TransTaskType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Stands for no time; offset() returns it for an invalid QDateTime, and since it lies below every
// real offset, std::max can pick the later of two times.
constexpr qint64 None = -1;

// What a device's summary must say; times in seconds after kStart, None for
// no time.
struct Expected
{
    Expected(const QString& devId, bool visible, int type = PeerDevDao::Ordinary)
        : devId(devId), visible(visible), type(type)
    {
    }

    QString devId;
    // Whether the summary's record is valid: false both for a hidden device row and for an id with
    // no row at all.
    bool visible = false;
    // Expected even for ids with no device row, where the summary reports Ordinary.
    int type = PeerDevDao::Ordinary;
    QString comment;
    qint64 history = None;
    qint64 notification = None;
    // Notifications not yet expired and arrived after the device's last exposed time; with no row,
    // every unexpired one counts.
    int unread = 0;
    // In these cases RecvHybrid with result 1 and SendHybrid with result 2 count, while a
    // RecvUpload whose link has expired does not.
    int resumable = 0;
    qint64 latestResumable = None;
};

// write fills the database for one case and returns what each device's summary must then say.
struct Case
{
    const char* name;
    std::function<QList<Expected>()> write;
};

// For example, a time of kStart + 300 gives 300.
qint64 offset(const QDateTime& time)
{
    return time.isValid() ? time.toSecsSinceEpoch() - HistoryDbTest::kStart : None;
}

void addDevice(const QString& devId, int type, const QByteArray& thumb = QByteArray())
{
    // Name and profile are the id with " name" and " owner" appended, which the checks below
    // compare against.
    PeerDevDao::instance()->insertDevice(PeerDevInfo(devId, devId + QStringLiteral(" name"),
                                                     devId + QStringLiteral(" owner"),
                                                     QStringLiteral("ios"), true, thumb),
                                         type);
}

int addNotification(const QString& peer, quint32 arrived, quint32 expires)
{
    // Incremented before use, so the first key is 100001 and each call gets a key of its own.
    static int key = 100000;
    const RecptKeyInfo keyInfo(
        QString::number(++key), QStringLiteral("Ann"), peer, QDateTime::fromSecsSinceEpoch(arrived),
        QDateTime::fromSecsSinceEpoch(expires), 1, 10, QStringLiteral("hi"), QByteArray());
    // The arrival time is also used as the notification's own time.
    return NotificationDao::instance()->addNotification(
        NotificationInfo(keyInfo, QDateTime::fromSecsSinceEpoch(arrived)));
}

// Every field of both, so that the grouped statements cannot drift from the
// lookups the rooms and the single entries use.
void expectSame(const DeviceSummary& bulk, const DeviceSummary& single)
{
    SCOPED_TRACE(single.devId().toStdString());
    EXPECT_EQ(bulk.devId(), single.devId());
    EXPECT_EQ(bulk.record().isValid(), single.record().isValid());
    EXPECT_EQ(bulk.record().devId(), single.record().devId());
    EXPECT_EQ(bulk.record().devName(), single.record().devName());
    EXPECT_EQ(bulk.record().profile(), single.record().profile());
    EXPECT_EQ(bulk.record().osType(), single.record().osType());
    EXPECT_EQ(bulk.record().hasPushId(), single.record().hasPushId());
    EXPECT_EQ(bulk.record().thumb(), single.record().thumb());
    EXPECT_EQ(bulk.type(), single.type());
    EXPECT_EQ(bulk.createTime(), single.createTime());
    EXPECT_EQ(bulk.lastComment(), single.lastComment());
    EXPECT_EQ(bulk.latestHistoryTime(), single.latestHistoryTime());
    EXPECT_EQ(bulk.latestNotificationTime(), single.latestNotificationTime());
    EXPECT_EQ(bulk.storedActivity(), single.storedActivity());
    EXPECT_EQ(bulk.unreadCount(), single.unreadCount());
    EXPECT_EQ(bulk.resumableCount(), single.resumableCount());
    EXPECT_EQ(bulk.latestResumableTime(), single.latestResumableTime());
}

} // namespace

TEST_F(HistoryDbTest, DeviceSummariesReadInBulkMatchEachDevicesLookups)
{
    PeerDevDao* devices = PeerDevDao::instance();
    HistoryDao* history = HistoryDao::instance();
    // A day after kStart, used as an expiry that is still ahead at the checks' now of kStart +
    // 1000.
    const quint32 later = kStart + 86400;

    const Case cases[] = {
        {"device with no history",
         [&] {
             addDevice("quiet", PeerDevDao::Ordinary, QByteArray("jpeg bytes"));
             devices->setLastComment("quiet", "see\nyou");
             addDevice("gone", PeerDevDao::ShareLinkReceiver);
             devices->setLastComment("gone", "old words");
             devices->setHidden("gone", true);
             // Only the comment is set for quiet; every time stays None and every count 0.
             Expected quiet{"quiet", true};
             quiet.comment = "see\nyou";
             Expected gone{"gone", false, PeerDevDao::ShareLinkReceiver};
             // Not in the table at all.
             Expected stranger{"stranger", false};
             return QList<Expected>{quiet, gone, stranger};
         }},
        {"only notifications",
         [&] {
             addDevice("notes", PeerDevDao::Ordinary);
             addNotification("notes", kStart + 100, later);
             addNotification("notes", kStart + 200, kStart + 900); // expired by now
             addNotification("notes", kStart + 300, later);
             devices->setLastExposedTime("notes", at(kStart + 150)); // the first was read
             // A peer without a device row counts every unexpired one.
             addNotification("rowless", kStart + 10, later);
             addNotification("rowless", kStart + 20, later);
             Expected notes{"notes", true};
             notes.notification = 300;
             // Of the three, 100 came before the exposed time 150 and 200 expired at 900 < 1000,
             // leaving only 300 unread.
             notes.unread = 1;
             Expected rowless{"rowless", false};
             // Without a row there is no exposed time, so both unexpired notifications count, and
             // the later arrival, 20, is the latest.
             rowless.notification = 20;
             rowless.unread = 2;
             return QList<Expected>{notes, rowless};
         }},
        {"only share links",
         [&] {
             addDevice("linked", PeerDevDao::ShareLinkReceiver);
             Entry link;
             link.type = TransTaskType::SendUpload;
             link.key = "111111";
             link.time = kStart + 400;
             addEntry(link);
             // The pairing of device and key is what ties the upload entry at 400 to linked.
             history->addRecvShareDev("linked", "111111", now());
             // A later link whose entry the user hid, and one whose pair is
             // hidden, count for nobody.
             link.key = "222222";
             link.time = kStart + 600;
             // Hiding the entry keeps its time of 600 out of linked's latest history, which stays
             // 400.
             history->hideHistory(addEntry(link));
             history->addRecvShareDev("linked", "222222", now());
             link.key = "444444";
             link.time = kStart + 500;
             const int hiddenPair = addEntry(link);
             history->addRecvShareDev("unpaired", "444444", now());
             // The pair is hidden by entry id, so unpaired gets no history from the entry at 500.
             history->hideRecvShareDev("unpaired", hiddenPair);
             Expected linked{"linked", true, PeerDevDao::ShareLinkReceiver};
             linked.history = 400;
             Expected unpaired{"unpaired", false};
             return QList<Expected>{linked, unpaired};
         }},
        {"ties in time",
         [&] {
             addDevice("tie", PeerDevDao::Ordinary);
             Entry resumable;
             resumable.type = TransTaskType::RecvHybrid;
             resumable.result = 1;
             resumable.peer = "tie";
             resumable.key = "333333";
             resumable.time = kStart + 700;
             addEntry(resumable);
             resumable.key = "333334";
             resumable.time = kStart + 650;
             // Two RecvHybrid entries with result 1, at 700 and 650: a resumable count of 2, the
             // latest at 700.
             addEntry(resumable);
             // The newest notification arrived in the same second as the
             // newest resumable entry.
             addNotification("tie", kStart + 700, later);
             // The same activity as "tie", and a resumable entry whose link
             // expired.
             addDevice("tie-too", PeerDevDao::Ordinary);
             Entry direct;
             direct.type = TransTaskType::RecvDirect;
             direct.peer = "tie-too";
             direct.time = kStart + 700;
             addEntry(direct);
             resumable.peer = "tie-too";
             resumable.key = "555555";
             resumable.type = TransTaskType::RecvUpload;
             resumable.time = kStart + 10;
             resumable.expire = kStart + 900;
             // This RecvUpload expired at 900, before now = 1000, so tie-too has no resumable
             // entry; its history is 700 from the direct entry.
             addEntry(resumable);
             Expected tie{"tie", true};
             tie.history = 700;
             tie.notification = 700;
             tie.unread = 1;
             tie.resumable = 2;
             tie.latestResumable = 700;
             Expected tieToo{"tie-too", true};
             tieToo.history = 700;
             return QList<Expected>{tie, tieToo};
         }},
        {"many devices",
         [&] {
             QList<Expected> all;
             // For i = 0 all three branches run: history 1 (the later of 0 and 1), notification 0,
             // one unread, and one resumable at 1. For i = 15 the history is 46 from the hybrid
             // entry, not 15.
             for (int i = 0; i < 300; ++i) {
                 // Zero-padded ids, many-000 to many-299.
                 Expected device{QStringLiteral("many-%1").arg(i, 3, 10, QLatin1Char('0')), true};
                 addDevice(device.devId, PeerDevDao::Ordinary);
                 if (i % 3 == 0) {
                     Entry entry;
                     entry.type = TransTaskType::SendDirect;
                     entry.peer = device.devId;
                     entry.time = kStart + i;
                     addEntry(entry);
                     device.history = i;
                 }
                 if (i % 4 == 0) {
                     addNotification(device.devId, kStart + 2 * i, later);
                     device.notification = 2 * i;
                     device.unread = 1;
                 }
                 if (i % 5 == 0) {
                     Entry entry;
                     entry.type = TransTaskType::SendHybrid;
                     entry.result = 2;
                     entry.peer = device.devId;
                     entry.key = QStringLiteral("k%1").arg(i);
                     entry.time = kStart + 3 * i + 1;
                     addEntry(entry);
                     // 3i + 1 is above i, so wherever both entries are written the hybrid one is
                     // the latest history.
                     device.history = 3 * i + 1;
                     device.resumable = 1;
                     device.latestResumable = 3 * i + 1;
                 }
                 all.append(device);
             }
             return all;
         }},
    };

    // Every case is written first and checked afterwards, so each case's reads run over the rows
    // of all cases.
    QList<std::pair<const char*, QList<Expected>>> written;
    for (const Case& c : cases)
        written.append({c.name, c.write()});
    // now is set after every write and past the 900 expiry used above.
    setNow(kStart + 1000);

    for (const auto& entry : written) {
        SCOPED_TRACE(entry.first);
        QStringList ids;
        for (const Expected& expected : entry.second)
            ids.append(expected.devId);
        const QHash<QString, DeviceSummary> bulk =
            DeviceSummaryDao::instance()->summaries(ids, now());
        // One summary per asked id, ids with no device row included.
        ASSERT_EQ(bulk.size(), ids.size());
        for (const Expected& expected : entry.second) {
            SCOPED_TRACE(expected.devId.toStdString());
            const DeviceSummary summary = bulk.value(expected.devId);
            EXPECT_EQ(summary.devId(), expected.devId);
            EXPECT_EQ(summary.record().isValid(), expected.visible);
            if (expected.visible) {
                EXPECT_EQ(summary.record().devName(), expected.devId + " name");
                EXPECT_EQ(summary.record().profile(), expected.devId + " owner");
            }
            EXPECT_EQ(summary.type(), expected.type);
            EXPECT_EQ(summary.lastComment(), expected.comment);
            EXPECT_EQ(offset(summary.latestHistoryTime()), expected.history);
            EXPECT_EQ(offset(summary.latestNotificationTime()), expected.notification);
            // storedActivity is the later of the two times, or the epoch when neither exists; e.g.
            // tie-too gives max(700, None) = 700.
            const qint64 activity = std::max(expected.history, expected.notification);
            EXPECT_EQ(summary.storedActivity(),
                      activity == None ? QDateTime::fromSecsSinceEpoch(0) : at(kStart + activity));
            EXPECT_EQ(summary.unreadCount(), expected.unread);
            EXPECT_EQ(summary.resumableCount(), expected.resumable);
            EXPECT_EQ(offset(summary.latestResumableTime()), expected.latestResumable);
            // Each bulk result must also equal the single-device lookup.
            expectSame(summary, DeviceSummaryDao::instance()->summary(expected.devId, now()));
        }
    }
    // The thumbnail is checked only here, on the one device that was given one.
    EXPECT_EQ(
        DeviceSummaryDao::instance()->summaries({"quiet"}, now()).value("quiet").record().thumb(),
        QByteArray("jpeg bytes"));
    // An empty id list yields an empty hash.
    EXPECT_TRUE(DeviceSummaryDao::instance()->summaries({}, now()).isEmpty());
}
