/*
 * Tests HistoryDao's queries against a real database with a frozen clock. Each case stores entries
 * through addEntry, changes pairs, hides or expiry through the access object, and then checks
 * which ids the queries return and in what order. The cases cover the pairs of devices and
 * received share links, lookups by key with their expiry, the received flag, pages of share links
 * and of a device's room, and counts of resumable or incomplete entries.
 */
#include "HistoryDbTest.h"

#include "HistoryDao.h"

#include <gtest/gtest.h>

namespace {

// Keeps the list's order, so comparisons check both which entries a page holds and how they are
// sorted.
QList<int> idsOf(const QList<HistoryInfo>& list)
{
    QList<int> ids;
    for (const HistoryInfo& info : list)
        ids.append(info.id());
    return ids;
}

HistoryDao* dao()
{
    return HistoryDao::instance();
}

} // namespace

TEST_F(HistoryDbTest, SharedDevicePairsAreAddedOnceAndShownAgain)
{
    Entry link;
    link.type = 1;
    link.key = "111111";
    const int mainId = addEntry(link);

    // The link expires at kStart + 86400, so now becomes kStart + 86401.
    setNow(link.expire + 1);
    EXPECT_EQ(dao()->addRecvShareDev("dev-a", "111111", now()), -1); // expired a second ago
    EXPECT_EQ(rowCount("RECVSHAREDEV"), 0);

    setNow(kStart + 10);
    const int pair = dao()->addRecvShareDev("dev-a", "111111", now());
    EXPECT_NE(pair, -1);
    // Adding the same device and key again returns -1 and writes no second row.
    EXPECT_EQ(dao()->addRecvShareDev("dev-a", "111111", now()), -1);
    EXPECT_EQ(rowCount("RECVSHAREDEV"), 1);
    EXPECT_TRUE(dao()->recvShareDevExists("dev-a", mainId));

    dao()->hideRecvShareDev("dev-a", mainId);
    EXPECT_TRUE(dao()->devicePage("dev-a", at(kStart + 100), 10).isEmpty());
    // Adding a pair that already exists, though hidden, still returns -1 and adds no row, yet
    // afterwards the entry shows in the device's room again.
    EXPECT_EQ(dao()->addRecvShareDev("dev-a", "111111", now()), -1);
    EXPECT_EQ(rowCount("RECVSHAREDEV"), 1);
    EXPECT_EQ(idsOf(dao()->devicePage("dev-a", at(kStart + 100), 10)), QList<int>({mainId}));
}

TEST_F(HistoryDbTest, HidingADevicesPairsKeepsTheShareLinksListed)
{
    Entry link;
    link.type = 1;
    link.key = "111111";
    const int first = addEntry(link);
    link.key = "222222";
    link.time = kStart + 5;
    const int second = addEntry(link);
    dao()->addRecvShareDev("dev-a", "111111", now());
    dao()->addRecvShareDev("dev-a", "222222", now());
    dao()->addRecvShareDev("dev-b", "222222", now());

    // Only dev-a's pairs are hidden: dev-b still reaches the second link, and the share link page
    // still lists both links, newest first (kStart + 5, then kStart).
    dao()->hideRecvShareDevsOf("dev-a");

    EXPECT_TRUE(dao()->devicePage("dev-a", at(kStart + 100), 10).isEmpty());
    EXPECT_EQ(idsOf(dao()->devicePage("dev-b", at(kStart + 100), 10)), QList<int>({second}));
    EXPECT_EQ(idsOf(dao()->shareLinkPage(at(kStart + 100), 10)), QList<int>({second, first}));
}

TEST_F(HistoryDbTest, KeyDetailsUpdateTheCommentAndTheExpiry)
{
    Entry hybrid;
    hybrid.type = 3;
    hybrid.key = "333333";
    const int id = addEntry(hybrid);

    // Besides the comment and the expiry, this call also marks the key as refreshed.
    dao()->updateCommentAndExpireTime(id, "new words", at(kStart + 90000));
    HistoryInfo entry = dao()->historyById(id);
    EXPECT_EQ(entry.comment(), "new words");
    EXPECT_EQ(entry.send24Info().expireTime(), at(kStart + 90000));
    EXPECT_TRUE(entry.send24Info().isRefreshed());

    EXPECT_TRUE(dao()->setSend24Refreshed(id, false));
    EXPECT_FALSE(dao()->send24Info(id).isRefreshed());

    // An entry that does not exist changes nothing and breaks nothing.
    dao()->updateCommentAndExpireTime(9999, "x", at(kStart));
    EXPECT_EQ(rowCount("MAIN"), 1);
    // updateComment reports success even though no row has id 9999.
    EXPECT_TRUE(dao()->updateComment(9999, "x"));
}

TEST_F(HistoryDbTest, LatestExpiryOfAKeyIsFoundEvenWhenPast)
{
    Entry entry;
    entry.key = "444444";
    // Both expiries are already past at kStart; the later one, kStart - 50, is the one returned.
    // An unknown key gives the epoch.
    entry.expire = kStart - 100;
    addEntry(entry);
    entry.expire = kStart - 50;
    entry.time = kStart + 1;
    addEntry(entry);

    EXPECT_EQ(dao()->send24ExpireTime("444444"), at(kStart - 50));
    EXPECT_EQ(dao()->send24ExpireTime("000000"), at(0));
}

TEST_F(HistoryDbTest, ReceivedFlagFollowsTheKeysCurrentEntry)
{
    Entry older;
    older.type = 3;
    older.key = "555555";
    older.expire = kStart + 100;
    const int olderId = addEntry(older);
    Entry newer = older;
    newer.time = kStart + 1;
    newer.expire = kStart + 200;
    const int newerId = addEntry(newer);

    // At kStart both rows are still valid (they expire at kStart + 100 and kStart + 200), yet only
    // the newer entry, the one with the later TIME, is flagged.
    EXPECT_TRUE(dao()->setReceivedByKey("555555", true, now()));
    EXPECT_FALSE(scalar("SELECT RECEIVED FROM MAIN WHERE ID=?", {olderId}).toBool());
    EXPECT_TRUE(dao()->historyById(newerId).isReceived());

    // All rows expired: nothing changes, and the update still succeeds.
    EXPECT_TRUE(dao()->setReceivedByKey("555555", false, at(kStart + 300)));
    EXPECT_TRUE(dao()->historyById(newerId).isReceived());
}

TEST_F(HistoryDbTest, KeyLookupsSeeHiddenEntriesButNotExpiredKeys)
{
    Entry direct;
    direct.key = "600000";
    direct.peer = "dev-a";
    const int directId = addEntry(direct);
    Entry link;
    link.type = 1;
    link.key = "700000";
    const int linkId = addEntry(link);

    dao()->hideHistory(directId);
    EXPECT_FALSE(dao()->historyById(directId).isValid());
    // Hiding does not stop the key lookup. At direct.expire itself (kStart + 86400) the lookup
    // fails, so the moment of expiry already counts as expired.
    EXPECT_EQ(dao()->mainIdByKey("600000", now()), directId);
    EXPECT_EQ(dao()->mainIdByKey("600000", at(direct.expire)), -1);
    EXPECT_FALSE(dao()->isShareLinkKey("600000", now()));
    EXPECT_TRUE(dao()->isShareLinkKey("700000", now()));
    EXPECT_FALSE(dao()->isShareLinkKey("999999", now()));
    // The peer must match: the link was stored with an empty peer, so asking with "dev-a" finds
    // nothing, and the hidden direct entry is not returned either.
    EXPECT_EQ(dao()->historyByKeyAndPeer("700000", "", now()).id(), linkId);
    EXPECT_FALSE(dao()->historyByKeyAndPeer("600000", "dev-a", now()).isValid()); // hidden
    EXPECT_FALSE(dao()->historyByKeyAndPeer("700000", "dev-a", now()).isValid()); // other peer

    const Send24Info none = dao()->send24Info(9999);
    EXPECT_TRUE(none.key().isEmpty());
    EXPECT_EQ(none.expireTime(), at(0));
}

TEST_F(HistoryDbTest, ShareLinksArePagedByTime)
{
    QList<int> ids;
    for (int i = 0; i < 5; ++i) {
        Entry link;
        link.type = 1;
        link.key = QString::number(100000 + i);
        // Times run kStart, +10, ..., +40 and each id is prepended, so ids is newest first.
        link.time = kStart + i * 10;
        ids.prepend(addEntry(link));
    }
    Entry direct; // not a share link
    direct.time = kStart + 15;
    addEntry(direct);

    const QList<HistoryInfo> first = dao()->shareLinkPage(at(kStart + 1000), 4);
    EXPECT_EQ(idsOf(first), ids.mid(0, 4));
    EXPECT_EQ(first.at(0).send24Info().key(), "100004");
    // The last time of the first page, kStart + 10, is used as the cursor, and the next page
    // starts strictly before it: only the kStart link is left. The direct entry at kStart + 15
    // never appears because it is not a share link.
    const QList<HistoryInfo> second = dao()->shareLinkPage(first.last().time(), 4);
    EXPECT_EQ(idsOf(second), ids.mid(4));
    EXPECT_EQ(dao()->latestShareLink().id(), ids.first());

    dao()->hideShareLinkHistory();
    EXPECT_TRUE(dao()->shareLinkPage(at(kStart + 1000), 10).isEmpty());
    EXPECT_FALSE(dao()->latestShareLink().isValid());
    // Six rows with five share links hidden leaves only the direct entry visible.
    EXPECT_EQ(rowCount("MAIN") - scalar("SELECT SUM(HIDE) FROM MAIN").toInt(), 1);
}

TEST_F(HistoryDbTest, ADevicesRoomHoldsItsEntriesAndTheLinksItReceived)
{
    Entry direct;
    direct.peer = "dev-a";
    direct.time = kStart;
    const int directId = addEntry(direct);
    Entry hybrid;
    hybrid.type = 3;
    hybrid.peer = "dev-a";
    hybrid.time = kStart + 10;
    const int hybridId = addEntry(hybrid);
    Entry received;
    received.type = 1;
    received.key = "123123";
    received.time = kStart + 20;
    const int receivedId = addEntry(received);
    Entry hiddenPair;
    hiddenPair.type = 1;
    hiddenPair.key = "321321";
    hiddenPair.time = kStart + 30;
    const int hiddenPairId = addEntry(hiddenPair);
    Entry linkNamingThePeer; // a share link whose PEERDEV is the device but no pair
    linkNamingThePeer.type = 1;
    linkNamingThePeer.peer = "dev-a";
    linkNamingThePeer.time = kStart + 40;
    addEntry(linkNamingThePeer);
    Entry otherPeer;
    otherPeer.peer = "dev-b";
    otherPeer.time = kStart + 50;
    addEntry(otherPeer);
    dao()->addRecvShareDev("dev-a", "123123", now());
    dao()->addRecvShareDev("dev-a", "321321", now());
    dao()->hideRecvShareDev("dev-a", hiddenPairId);

    // The room holds dev-a's own entries and the links it has a visible pair for, newest first
    // (20, 10, 0). It excludes the hidden pair's link, the link that only names dev-a as its
    // PEERDEV, and dev-b's entry.
    EXPECT_EQ(idsOf(dao()->devicePage("dev-a", at(kStart + 1000), 10)),
              QList<int>({receivedId, hybridId, directId}));
    EXPECT_EQ(idsOf(dao()->devicePage("dev-a", at(kStart + 1000), 2)),
              QList<int>({receivedId, hybridId}));
    // The cursor is exclusive: the hybrid entry at kStart + 10 is left out.
    EXPECT_EQ(idsOf(dao()->devicePage("dev-a", at(kStart + 10), 2)), QList<int>({directId}));
    EXPECT_EQ(dao()->latestOfDevice("dev-a").id(), receivedId);
    EXPECT_FALSE(dao()->latestOfDevice("dev-c").isValid());

    dao()->hideHistoryOfPeer("dev-a");
    // Hiding dev-a's own entries leaves the received link, which the room reaches through its
    // pair.
    EXPECT_EQ(idsOf(dao()->devicePage("dev-a", at(kStart + 1000), 10)), QList<int>({receivedId}));
}

TEST_F(HistoryDbTest, ResumableAndIncompleteEntriesNeedAnUnexpiredLink)
{
    Entry failedHybrid;
    failedHybrid.type = 3;
    failedHybrid.result = 1;
    failedHybrid.peer = "dev-a";
    failedHybrid.key = "800000";
    const int hybridId = addEntry(failedHybrid);
    // Only the failed hybrid entry (RESULT 1) counts as resumable. The canceled link (RESULT 2)
    // counts as incomplete.
    Entry succeeded = failedHybrid; // RESULT 0 is not resumable
    succeeded.result = 0;
    succeeded.time = kStart + 5;
    addEntry(succeeded);
    Entry canceledLink;
    canceledLink.type = 1;
    canceledLink.result = 2;
    canceledLink.key = "900000";
    addEntry(canceledLink);

    EXPECT_EQ(dao()->resumableCount("dev-a", now()), 1);
    EXPECT_EQ(dao()->latestResumable("dev-a", now()).id(), hybridId);
    EXPECT_EQ(dao()->resumableCount("dev-b", now()), 0);
    EXPECT_EQ(dao()->incompleteShareLinkCount(now()), 1);

    // This is the day-long expiry, kStart + 86400, at which the links already count as expired.
    const QDateTime afterExpiry = at(failedHybrid.expire);
    EXPECT_EQ(dao()->resumableCount("dev-a", afterExpiry), 0);
    EXPECT_FALSE(dao()->latestResumable("dev-a", afterExpiry).isValid());
    EXPECT_EQ(dao()->incompleteShareLinkCount(afterExpiry), 0);

    dao()->hideHistory(hybridId);
    EXPECT_EQ(dao()->resumableCount("dev-a", now()), 0);
}
