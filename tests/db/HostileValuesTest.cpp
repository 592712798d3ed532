/*
 * Stores a set of awkward strings as every text field of a history entry, a notification and a
 * device row. It then finds each record again by the same string through the DAOs' lookup, count,
 * update, hide and remove calls. Each test first adds a decoy record under an ordinary peer and
 * checks at the end that the decoy was neither matched nor changed. All three tests share one
 * parameter list, with one generated name per value.
 */
#include "HistoryDbTest.h"

#include "CaseNames.h"

#include "HistoryDao.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"

#include <gtest/gtest.h>

// Texts from peers and users are stored and matched as the texts they are,
// whatever they look like to SQL: column names, quotes, path parts, line
// breaks, statement fragments and placeholder markers.
class HostileValueTest : public HistoryDbTest, public testing::WithParamInterface<const char*>
{
protected:
    // Each parameter is a UTF-8 C string, some with multi-byte characters, and is turned into a
    // QString here.
    QString value() const { return QString::fromUtf8(GetParam()); }
};

TEST_P(HostileValueTest, HistoryEntryKeepsAndMatchesItLiterally)
{
    // A decoy of another peer, which a value read as a column name would match.
    Entry decoy;
    decoy.peer = "decoy";
    // The decoy's key and peer are ordinary values, so a lookup by the test's text that returns it
    // has matched on something other than the text.
    decoy.key = "000000";
    addEntry(decoy);

    const QString text = value();
    TransFileStateList files;
    // One file whose name and path are the value, so the FILE columns are covered too.
    files.append(TransFileState("1", text, text, 10, 5, 2));
    HistoryInfo info(3, 1, files, at(kStart), Send24Info(text, text, at(kStart + 600), false));
    info.setPeerDev(text);
    info.setComment(text);
    info.setRecvPath(text);
    const int id = HistoryDao::instance()->writeHistory(info);
    ASSERT_NE(id, -1);

    // Key, peer, comment, receive path and URL all hold the value. The lookup by key and peer must
    // return this entry and not the decoy.
    const HistoryInfo byKey = HistoryDao::instance()->historyByKeyAndPeer(text, text, now());
    ASSERT_TRUE(byKey.isValid());
    EXPECT_EQ(byKey.id(), id);
    EXPECT_EQ(byKey.peerDev(), text);
    EXPECT_EQ(byKey.comment(), text);
    EXPECT_EQ(byKey.recvPath(), text);
    EXPECT_EQ(byKey.send24Info().key(), text);
    EXPECT_EQ(byKey.send24Info().url(), text);
    const TransFileStateList stored = HistoryDao::instance()->fileList(id);
    ASSERT_EQ(stored.count(), 1);
    EXPECT_EQ(stored.at(0).fileName(), text);
    EXPECT_EQ(stored.at(0).filePath(), text);

    const QList<HistoryInfo> room = HistoryDao::instance()->devicePage(text, at(kStart + 10), 10);
    ASSERT_EQ(room.count(), 1);
    EXPECT_EQ(room.first().id(), id);
    EXPECT_EQ(HistoryDao::instance()->mainIdByKey(text, now()), id);
    EXPECT_EQ(HistoryDao::instance()->resumableCount(text, now()), 1);

    // Doubling the text checks that an update keeps the value literally, not only an insert.
    EXPECT_TRUE(HistoryDao::instance()->updateComment(id, text + text));
    EXPECT_EQ(HistoryDao::instance()->historyById(id).comment(), text + text);
    // Hiding by peer must reach only this peer: historyById stops returning the hidden entry while
    // the decoy's page keeps its one entry.
    HistoryDao::instance()->hideHistoryOfPeer(text);
    EXPECT_FALSE(HistoryDao::instance()->historyById(id).isValid());
    EXPECT_EQ(HistoryDao::instance()->devicePage("decoy", at(kStart + 10), 10).count(), 1);
}

TEST_P(HostileValueTest, NotificationKeepsAndMatchesItLiterally)
{
    const QString text = value();
    // The decoy notification uses key 000000 and peer decoy. After removal by the value's peer it
    // is the one notification left.
    const RecptKeyInfo decoyKey("000000", "x", "decoy", at(kStart), at(kStart + 600), 1, 1, "x",
                                QByteArray());
    NotificationDao::instance()->addNotification(NotificationInfo(decoyKey, at(kStart)));
    const RecptKeyInfo keyInfo(text, text, text, at(kStart), at(kStart + 600), 1, 1, text,
                               QByteArray());
    const int id = NotificationDao::instance()->addNotification(NotificationInfo(keyInfo, now()));
    ASSERT_NE(id, -1);

    const NotificationInfo read = NotificationDao::instance()->byKeyAndPeer(text, text, now());
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.id(), id);
    EXPECT_EQ(read.key(), text);
    EXPECT_EQ(read.profile(), text);
    EXPECT_EQ(read.comment(), text);
    EXPECT_EQ(NotificationDao::instance()->unreadCount(text, now()), 1);
    NotificationDao::instance()->removeByPeer(text);
    EXPECT_EQ(NotificationDao::instance()->count(), 1);
}

TEST_P(HostileValueTest, DeviceRowKeepsAndMatchesItLiterally)
{
    const QString text = value();
    PeerDevDao* devices = PeerDevDao::instance();
    // The decoy and the value's device are added with the same arguments; only the value's device
    // then gets names, comment and key.
    devices->ensureDevice("decoy", 0, false);
    devices->ensureDevice(text, 0, false);
    EXPECT_TRUE(devices->updateDevice(PeerDevInfo(text, text, text, text, true, QByteArray())));
    EXPECT_TRUE(devices->setLastComment(text, text));
    EXPECT_TRUE(devices->setShareLinkKey(text, text));

    const PeerDevInfo info = devices->device(text);
    ASSERT_TRUE(info.isValid());
    EXPECT_EQ(info.devId(), text);
    EXPECT_EQ(info.devName(), text);
    EXPECT_EQ(info.profile(), text);
    EXPECT_EQ(info.osType(), text);
    EXPECT_EQ(devices->lastComment(text), text);
    EXPECT_EQ(devices->shareLinkKey(text), text);
    // The decoy's name and comment stay empty, so each update touched one row only.
    EXPECT_TRUE(devices->device("decoy").devName().isEmpty());
    EXPECT_TRUE(devices->lastComment("decoy").isEmpty());

    // Hiding and removing the value's device must leave the decoy unhidden and present.
    devices->setHidden(text, true);
    EXPECT_FALSE(devices->isHidden("decoy"));
    devices->removeDevice(text);
    EXPECT_FALSE(devices->exists(text));
    EXPECT_TRUE(devices->exists("decoy"));
}

INSTANTIATE_TEST_SUITE_P(History, HostileValueTest,
                         testing::Values("TIME", "KEY", "PEERDEV", "DEVID", "ID", "\"",
                                         "say \"hi\"", "\"TIME\"", "'", "it's", "..", "../../etc",
                                         "line\r\nbreak", "%2", "?", ":THUMB", "x\" OR \"1\"=\"1",
                                         "'); DROP TABLE MAIN; --",
                                         "\xed\x95\x9c\xea\xb8\x80 \xe6\x97\xa5\xe6\x9c\xac"),
                         // Several values differ only in punctuation: the index
                         // keeps their names apart.
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The index keeps the names unique; caseName adds words after it when
                             // it gives any.
                             const std::string words = ParceloraTest::caseName(info.param);
                             return std::to_string(info.index) + (words.empty() ? "" : "_" + words);
                         });
