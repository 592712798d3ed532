/*
 * Checks NotificationDao against the history database fixture. It covers adding notifications,
 * per-peer unique arrival seconds, unread counts measured from a device's last shown time, paging
 * and ranges by arrival, lookups by key and expiry, updates, and removals. The notification helper
 * builds each record from a key, a peer and two second counts, with every other field fixed so the
 * read-back can be compared with known values.
 */
#include "HistoryDbTest.h"

#include "NotificationDao.h"
#include "PeerDevDao.h"

#include <gtest/gtest.h>

namespace {

NotificationDao* dao()
{
    return NotificationDao::instance();
}

// The sent time is five seconds before arrival. The file size 3000000000 is beyond a signed 32-bit
// int, so reading it back unchanged shows it is not cut short.
NotificationInfo notification(const QString& key, const QString& peer, quint32 arrived,
                              quint32 expires)
{
    const RecptKeyInfo keyInfo(key, QStringLiteral("Ann"), peer,
                               QDateTime::fromSecsSinceEpoch(arrived - 5),
                               QDateTime::fromSecsSinceEpoch(expires), 3, 3000000000LL,
                               QStringLiteral("see these"), QByteArray("jpeg"));
    return NotificationInfo(keyInfo, QDateTime::fromSecsSinceEpoch(arrived));
}

QList<qint64> timesOf(const QList<NotificationInfo>& list)
{
    // Arrival times as seconds, so a list's order can be compared in one expression.
    QList<qint64> times;
    for (const NotificationInfo& info : list)
        times.append(info.time().toSecsSinceEpoch());
    return times;
}

} // namespace

TEST_F(HistoryDbTest, NotificationsOfOnePeerGetUniqueArrivalTimes)
{
    const quint32 expires = kStart + 3600;
    // Same peer, same arrival second: the second and third notifications move to kStart+1 and
    // kStart+2, while dev-b keeps kStart.
    const int first = dao()->addNotification(notification("111111", "dev-a", kStart, expires));
    const int second = dao()->addNotification(notification("222222", "dev-a", kStart, expires));
    const int third = dao()->addNotification(notification("333333", "dev-a", kStart, expires));
    const int other = dao()->addNotification(notification("444444", "dev-b", kStart, expires));

    EXPECT_EQ(dao()->byId(first).time(), at(kStart));
    EXPECT_EQ(dao()->byId(second).time(), at(kStart + 1));
    EXPECT_EQ(dao()->byId(third).time(), at(kStart + 2));
    EXPECT_EQ(dao()->byId(other).time(), at(kStart));
    EXPECT_EQ(dao()->count(), 4);

    const NotificationInfo read = dao()->byId(second);
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.key(), "222222");
    EXPECT_EQ(read.profile(), "Ann");
    EXPECT_EQ(read.peerDev(), "dev-a");
    EXPECT_EQ(read.sentTime(), at(kStart - 5));
    EXPECT_EQ(read.expiresTime(), at(expires));
    EXPECT_EQ(read.fileCount(), 3);
    EXPECT_EQ(read.fileSize(), 3000000000LL);
    EXPECT_EQ(read.comment(), "see these");
    EXPECT_EQ(read.thumb(), QByteArray("jpeg"));
    // An id that was never assigned gives an invalid record.
    EXPECT_FALSE(dao()->byId(9999).isValid());
}

TEST_F(HistoryDbTest, UnreadCountStartsAtTheSecondTheRoomWasShown)
{
    const quint32 shown = kStart + 100;
    dao()->addNotification(notification("1", "dev-a", shown - 1, kStart + 3600));
    dao()->addNotification(notification("2", "dev-a", shown, kStart + 3600));
    dao()->addNotification(notification("3", "dev-a", shown + 50, kStart + 3600));
    dao()->addNotification(notification("4", "dev-a", shown + 60, kStart + 200)); // expires
    dao()->addNotification(notification("5", "dev-b", shown + 60, kStart + 3600));

    // Without a device row every unexpired notification counts.
    const QDateTime readAt = at(kStart + 300);
    // With no device row there is no shown time, so notifications 1, 2 and 3 count, and 4, which
    // expired at kStart+200, does not.
    EXPECT_EQ(dao()->unreadCount("dev-a", readAt), 3);

    PeerDevDao::instance()->ensureDevice("dev-a", 0, false);
    PeerDevDao::instance()->setLastExposedTime("dev-a", at(shown));
    // Counting starts at the shown second and includes it: 2 at shown and 3 at shown+50 count,
    // while 1 at shown-1 no longer does.
    EXPECT_EQ(dao()->unreadCount("dev-a", readAt), 2);
    EXPECT_EQ(dao()->unreadCount("dev-a", at(kStart + 150)), 3); // the fourth not yet expired
    // dev-b's count is not affected by dev-a's shown time.
    EXPECT_EQ(dao()->unreadCount("dev-b", readAt), 1);
}

TEST_F(HistoryDbTest, NotificationsArePagedAndRangedByArrival)
{
    // Six dev-a notifications ten seconds apart, from kStart to kStart+50, plus one of dev-b at
    // kStart+25 that must appear in neither query.
    for (int i = 0; i < 6; ++i)
        dao()->addNotification(
            notification(QString::number(i), "dev-a", kStart + i * 10, kStart + 3600));
    dao()->addNotification(notification("x", "dev-b", kStart + 25, kStart + 3600));

    // page returns up to the given count, newest first and strictly before the given time, so
    // kStart+50 itself is left out.
    EXPECT_EQ(timesOf(dao()->page("dev-a", at(kStart + 50), 4)),
              QList<qint64>({kStart + 40, kStart + 30, kStart + 20, kStart + 10}));
    // range runs oldest first, from the lower time inclusive up to but not including the upper
    // one.
    EXPECT_EQ(timesOf(dao()->range("dev-a", at(kStart + 50), at(kStart + 20))),
              QList<qint64>({kStart + 20, kStart + 30, kStart + 40}));
    // latestOfPeer gives the newest arrival: key 5 at kStart+50.
    EXPECT_EQ(dao()->latestOfPeer("dev-a").key(), "5");
}

TEST_F(HistoryDbTest, NotificationLookupsByKeyAndExpiry)
{
    // Two notifications share key 111111; the second arrives a second later and expires later.
    dao()->addNotification(notification("111111", "dev-a", kStart, kStart + 100));
    dao()->addNotification(notification("111111", "dev-a", kStart + 1, kStart + 200));
    const int otherKey =
        dao()->addNotification(notification("222222", "dev-a", kStart + 2, kStart + 50));

    // The key's lookup returns the notification expiring at kStart+200, not the one at kStart+100.
    EXPECT_EQ(dao()->byKeyAndPeer("111111", "dev-a", now()).expiresTime(), at(kStart + 200));
    // At exactly kStart+200 it counts as expired, so nothing is found.
    EXPECT_FALSE(dao()->byKeyAndPeer("111111", "dev-a", at(kStart + 200)).isValid());
    EXPECT_FALSE(dao()->byKeyAndPeer("111111", "dev-b", now()).isValid());
    // byPeerAndExpiresTime matches an exact expiry second.
    EXPECT_EQ(dao()->byPeerAndExpiresTime("dev-a", at(kStart + 100)).time(), at(kStart));
    // This gives the third notification, which arrived last but expires first.
    EXPECT_EQ(dao()->firstUnexpiredOfPeer("dev-a", now()).id(), otherKey);

    // updateNotification sets the comment, expiry and arrival time together.
    EXPECT_TRUE(dao()->updateNotification(otherKey, "changed", at(kStart + 900), at(kStart + 9)));
    const NotificationInfo updated = dao()->byId(otherKey);
    EXPECT_EQ(updated.comment(), "changed");
    EXPECT_EQ(updated.expiresTime(), at(kStart + 900));
    EXPECT_EQ(updated.time(), at(kStart + 9));
}

TEST_F(HistoryDbTest, NotificationsAreRemovedByIdPeerOrExpiry)
{
    EXPECT_EQ(dao()->count(), 0);
    const int first = dao()->addNotification(notification("1", "dev-a", kStart, kStart + 10));
    dao()->addNotification(notification("2", "dev-a", kStart, kStart + 3600));
    dao()->addNotification(notification("3", "dev-b", kStart, kStart + 3600));
    dao()->addNotification(notification("4", "dev-c", kStart, kStart + 3600));

    dao()->removeById(first);
    EXPECT_FALSE(dao()->byId(first).isValid());
    // Removes the remaining dev-a notification, leaving those of dev-b and dev-c.
    dao()->removeByPeer("dev-a");
    EXPECT_EQ(dao()->count(), 2);
    // With the clock at kStart+3600, the two notifications expiring at that second count as
    // expired and are removed.
    setNow(kStart + 3600);
    dao()->removeExpired();
    EXPECT_EQ(dao()->count(), 0);
    dao()->addNotification(notification("5", "dev-a", kStart, kStart + 3600));
    dao()->removeAll();
    EXPECT_EQ(dao()->count(), 0);
}
