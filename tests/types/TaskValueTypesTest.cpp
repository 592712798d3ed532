/*
 * Tests the value types that tasks pass around: a TransFileStateList whose lookup by id reaches
 * the newest entry of that id, and which must stay correct after removeAt, replace and copying;
 * device lists that find the first entry of an id; clones that keep their dynamic type;
 * RecptKeyInfo defaults; TransTaskType's starting value; and queued delivery of these types to
 * another thread under their registered names. Each test builds its values fresh, so no state
 * carries from one test to the next.
 */
#include "DevInfoMyList.h"
#include "DevInfoNearbyList.h"
#include "DevInfoQueryList.h"
#include "RecptKeyInfo.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QMetaType>
#include <QObject>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

TransFileState file(const QString& id, int state = 1, qint64 size = 10, qint64 done = 0)
{
    // The id doubles as the file name, so idsOf can tell entries apart; the arguments go to the
    // constructor as id, path, file name, size, done bytes and state.
    return TransFileState(id, "/files/" + id, id, size, done, state);
}

// Joins the file names in list order, e.g. "a,b,c,d", so the whole order can be compared in one
// check.
QString idsOf(const TransFileStateList& list)
{
    QStringList ids;
    for (int i = 0; i < list.count(); ++i)
        ids.append(list.at(i).fileName());
    return ids.join(',');
}

} // namespace

TEST(TransFileStateListTest, IndexPointsAtTheNewestEntryOfAnId)
{
    TransFileStateList list;
    list.append(file("a"));
    list.append(file("b"));
    list.append(TransFileState("a", "/second", "a2", 1, 1, 5));
    EXPECT_EQ(list.count(), 3);
    // The probe's path "/files/a" differs from the stored "/second", yet position 2 is found: the
    // lookup matches on id alone and returns the later of the two "a" entries.
    EXPECT_EQ(list.indexOf(file("a")), 2);
    EXPECT_TRUE(list.contains(file("b")));
    EXPECT_FALSE(list.contains(file("z")));
    EXPECT_EQ(list.indexOf(file("z")), -1);
}

// Each case appends its ids with file names "0", "1", … removes one position, then expects each
// lookup id at the given position, or -1 once it is gone. For example, "newest of three" turns
// a,a,a into a,a, and "a" must then resolve to position 1, the newest entry left. "out of range"
// removes position 5 from a one-entry list and expects that entry to stay at 0.
TEST(TransFileStateListTest, RemoveAtKeepsTheIndexRight)
{
    struct Case
    {
        const char* name;
        QStringList ids; // the file name tells entries with equal ids apart
        int remove;
        QStringList lookups;
        QList<int> positions;
    };
    const Case cases[] = {
        {"first of three", {"a", "b", "c"}, 0, {"a", "b", "c"}, {-1, 0, 1}},
        {"middle of three", {"a", "b", "c"}, 1, {"a", "b", "c"}, {0, -1, 1}},
        {"older duplicate", {"a", "b", "a"}, 0, {"a", "b"}, {1, 0}},
        {"newer duplicate", {"a", "b", "a"}, 2, {"a", "b"}, {0, 1}},
        {"newest of three", {"a", "a", "a"}, 2, {"a"}, {1}},
        {"older of two, newest right after", {"a", "a"}, 0, {"a"}, {0}},
        {"older before the newest", {"b", "a", "a"}, 1, {"a", "b"}, {1, 0}},
        {"out of range", {"a"}, 5, {"a"}, {0}},
    };
    for (const Case& c : cases) {
        TransFileStateList list;
        for (int i = 0; i < c.ids.count(); ++i)
            list.append(TransFileState(c.ids.at(i), "/p", QString::number(i), 1, 0, 1));
        list.removeAt(c.remove);
        for (int i = 0; i < c.lookups.count(); ++i) {
            // Only the id is filled in, so a match can come from the id alone.
            const TransFileState probe(c.lookups.at(i), QString(), QString(), 0, 0, 0);
            EXPECT_EQ(list.indexOf(probe), c.positions.at(i)) << c.name << " " << i;
            // A position alone could be right by chance; this also checks that the entry found
            // there carries the id that was looked up.
            if (c.positions.at(i) >= 0) {
                EXPECT_EQ(list.at(c.positions.at(i)).id(), c.lookups.at(i)) << c.name;
            }
        }
    }

    // The survivor of a duplicate stays reachable for replace.
    TransFileStateList list;
    list.append(file("a"));
    list.append(file("b"));
    list.append(file("a"));
    // Removing the newer "a" must leave the older one at 0 reachable by id, or the replace below
    // would change nothing.
    list.removeAt(2);
    list.replace(file("a", 5, 10, 10));
    EXPECT_EQ(list.at(0).state(), 5);
}

TEST(TransFileStateListTest, ReplaceChangesOnlyIndexedEntries)
{
    TransFileStateList list;
    list.append(file("a"));
    // Replace overwrites every field of the matching entry, including the file name and state.
    list.replace(TransFileState("a", "/new", "new", 7, 7, 5));
    // An id the list has no entry for is neither added nor does it change anything, so the count
    // stays 1.
    list.replace(file("z", 5));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).fileName(), "new");
    EXPECT_EQ(list.at(0).state(), 5);
}

TEST(TransFileStateListTest, SumsAndDoneCount)
{
    TransFileStateList empty;
    EXPECT_EQ(empty.totalSize(), 0);
    EXPECT_EQ(empty.transSize(), 0);
    EXPECT_EQ(empty.doneCount(), 0);
    EXPECT_EQ(empty.completeCount(), 0);

    TransFileStateList list;
    // A size of 3000000000 does not fit a 32-bit int, so totalSize must sum in 64 bits: 3000000000
    // + 20 + 30 + 40 = 3000000090.
    list.append(file("a", 1, 3000000000LL, 0));
    list.append(file("b", 2, 20, 5));
    list.append(file("c", 5, 30, 30));
    list.append(file("d", 4, 40, 1));
    EXPECT_EQ(list.totalSize(), 3000000090LL);
    // Done bytes 0 + 5 + 30 + 1 = 36. Of the states 1, 2, 5 and 4, three count toward doneCount
    // and one toward completeCount.
    EXPECT_EQ(list.transSize(), 36);
    EXPECT_EQ(list.doneCount(), 3);
    EXPECT_EQ(list.completeCount(), 1);

    // The copy is changed separately from the original: removing "a" and adding "e" shifts "d"
    // from 3 to 2 in the copy's index only.
    TransFileStateList copy = list;
    copy.removeAt(0);
    copy.append(file("e"));
    EXPECT_EQ(idsOf(list), "a,b,c,d");
    EXPECT_EQ(idsOf(copy), "b,c,d,e");
    EXPECT_EQ(list.indexOf(file("d")), 3);
    EXPECT_EQ(copy.indexOf(file("d")), 2);
}

TEST(DevInfoTest, ListsFindTheFirstEntryOfAnId)
{
    DevInfoMyList mine;
    mine.append(DevInfoMy("1", "first", "Ann", "Windows"));
    mine.append(DevInfoMy("1", "second", "Ann", "Windows"));
    mine.insert(0, DevInfoMy("0", "zero", "Ann", "Android"));
    // The insert at 0 shifts every position, yet the first "1" entry, "first", is still the one
    // found.
    EXPECT_EQ(mine.findByDevId("1").devName(), "first");
    EXPECT_EQ(mine.at(0).devId(), "0");
    // A missing id yields an entry with an empty devId rather than a failure.
    EXPECT_TRUE(mine.findByDevId("9").devId().isEmpty());

    DevInfoNearbyList nearby;
    nearby.append(DevInfoNearby("n", "Laptop", "Bo", "Mac", true));
    EXPECT_TRUE(nearby.findByDevId("n").hasPushId());
    EXPECT_FALSE(nearby.findByDevId("x").hasPushId());

    DevInfoQueryList found;
    found.append(DevInfoQuery("q", "Phone", "Cy", "iOS", true, "png"));
    // The id list is kept apart from the entries: clear() empties the entries but leaves the id
    // list as it was set.
    found.setIdList({"missing"});
    EXPECT_EQ(found.findByDevId("q").picture(), QByteArray("png"));
    found.clear();
    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(found.idList(), QStringList({"missing"}));
}

TEST(DevInfoTest, CloneKeepsTheDynamicKind)
{
    const DevInfoQuery query("q", "Phone", "Cy", "iOS", true, "png");
    const std::unique_ptr<DevInfoBase> copy = query.clone();
    // clone() is called through the base type, and the copy must still be a DevInfoQuery, which
    // makes the static_cast below valid.
    EXPECT_EQ(typeid(*copy), typeid(DevInfoQuery));
    EXPECT_EQ(copy->profileName(), "Cy");
    EXPECT_EQ(static_cast<const DevInfoQuery&>(*copy).picture(), QByteArray("png"));
    EXPECT_EQ(typeid(*DevInfoNearby().clone()), typeid(DevInfoNearby));
    EXPECT_EQ(typeid(*DevInfoMy().clone()), typeid(DevInfoMy));
}

TEST(RecptKeyInfoTest, DefaultsAndValues)
{
    const RecptKeyInfo empty;
    EXPECT_TRUE(empty.key().isEmpty());
    EXPECT_TRUE(empty.sentTime().isNull());
    EXPECT_EQ(empty.fileCount(), 0);
    EXPECT_EQ(empty.fileSize(), 0);

    // A fixed instant in the past, with an expiry 600 seconds after it, so remainSecs comes out
    // negative.
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(1714564800);
    // A file size of 5000000000 checks that the size is held in 64 bits.
    const RecptKeyInfo info("123456", "Ann", "dev", sent, sent.addSecs(600), 2, 5000000000LL, "hi",
                            "jpeg");
    EXPECT_EQ(info.key(), "123456");
    EXPECT_EQ(info.profileName(), "Ann");
    EXPECT_EQ(info.peerDevId(), "dev");
    EXPECT_EQ(info.expireTime(), sent.addSecs(600));
    EXPECT_EQ(info.fileSize(), 5000000000LL);
    EXPECT_EQ(info.comment(), "hi");
    EXPECT_EQ(info.thumbnail(), QByteArray("jpeg"));
    EXPECT_LT(info.remainSecs(), 0); // expired long ago
}

TEST(TransTaskTypeTest, StartsUnknown)
{
    TransTaskType type;
    // 255 marks a type that has not been set yet; after set(RecvHybrid) the value reads 5.
    EXPECT_EQ(type.value(), 255);
    type.set(TransTaskType::RecvHybrid);
    EXPECT_EQ(type.value(), 5);
}

// The values cross from a task's event thread to the GUI thread as queued
// signal arguments, looked up by their registered names.
class ValueRelay : public QObject
{
    Q_OBJECT
public:
    // Written by take() on the worker thread and read only after that thread has been joined.
    TransFileStateList received;
public slots:
    void take(const TransFileStateList& list) { received = list; }
};

TEST(SignalValueTypesTest, RegisteredNamesCarryValuesAcrossThreads)
{
    // Queued arguments are copied through the meta-type system by name; Q_ARG and the lookups
    // below rely on each of these registrations.
    qRegisterMetaType<TransFileState>("TransFileState");
    qRegisterMetaType<TransFileStateList>("TransFileStateList");
    qRegisterMetaType<TransTaskType>("TransTaskType");
    qRegisterMetaType<RecptKeyInfo>("RecptKeyInfo");
    qRegisterMetaType<DevInfoMy>("DevInfoMy");
    qRegisterMetaType<DevInfoMyList>("DevInfoMyList");
    qRegisterMetaType<DevInfoNearby>("DevInfoNearby");
    qRegisterMetaType<DevInfoNearbyList>("DevInfoNearbyList");
    qRegisterMetaType<DevInfoQuery>("DevInfoQuery");
    qRegisterMetaType<DevInfoQueryList>("DevInfoQueryList");
    for (const char* name : {"TransFileState", "TransFileStateList", "TransTaskType",
                             "RecptKeyInfo", "DevInfoMy", "DevInfoMyList", "DevInfoNearby",
                             "DevInfoNearbyList", "DevInfoQuery", "DevInfoQueryList"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;

    QThread worker;
    ValueRelay relay;
    // The relay must live on the worker thread for the call to be queued to it rather than run
    // directly.
    relay.moveToThread(&worker);
    worker.start();
    TransFileStateList list;
    list.append(file("a", 5));
    // With a blocking queued connection, take() runs on the worker thread while this thread waits.
    // The worker must already be running, or the call would never return.
    ASSERT_TRUE(QMetaObject::invokeMethod(&relay, "take", Qt::BlockingQueuedConnection,
                                          Q_ARG(TransFileStateList, list)));
    // quit and wait end the worker before received is read, so the read does not race with the
    // slot.
    worker.quit();
    worker.wait();
    EXPECT_EQ(relay.received.count(), 1);
    EXPECT_EQ(relay.received.at(0).state(), 5);
}

#include "TaskValueTypesTest.moc"
