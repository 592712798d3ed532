/*
 * Checks the record types used for history and transfers: default values, the set-flags that
 * copying and clear keep or drop, the countdown to a link's expiry, and who owns a transfer's
 * request. The fixture pins HistoryClock to one second, so defaults taken from "now" compare
 * exactly with m_now. CountedParam counts its living objects, which shows that a TransInfoGroup
 * holds its own clone of the last request given and frees it on replace, clear and destruction.
 */
#include "HistoryClock.h"
#include "HistoryInfo.h"
#include "ParamDownload.h"
#include "ParamLinkSharingDownload.h"
#include "Send24Info.h"
#include "TransCountInfo.h"
#include "TransInfoGroup.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// The clock stands still at a fixed second for the records' defaults.
class RecordTypesTest : public testing::Test
{
protected:
    // TearDown gives HistoryClock an empty source, undoing the pin that SetUp made.
    void SetUp() override { setNow(QDateTime::fromSecsSinceEpoch(1714564800)); }
    void TearDown() override { HistoryClock::setSource({}); }

    // The lambda captures now by value, so the clock answers that one second until it is set
    // again; m_now keeps the same value for the checks.
    void setNow(const QDateTime& now)
    {
        m_now = now;
        HistoryClock::setSource([now] { return now; });
    }

    QDateTime m_now;
};

// A request that counts its living copies, to see who owns them.
class CountedParam : public ParamBase
{
public:
    // Every constructor, copy included, adds one to s_alive and the destructor takes one away, so
    // s_alive is the number of living objects, clones held by a record among them.
    explicit CountedParam(int value) : m_value(value) { ++s_alive; }
    CountedParam(const CountedParam& other) : ParamBase(other), m_value(other.m_value)
    {
        ++s_alive;
    }
    ~CountedParam() override { --s_alive; }
    std::unique_ptr<ParamBase> clone() const override
    {
        return std::make_unique<CountedParam>(*this);
    }
    int value() const { return m_value; }

    static int s_alive;

private:
    int m_value;
};

int CountedParam::s_alive = 0;

} // namespace

// A default entry is invalid: id -1, type 255, result 1 and counts of -1. Its time and its link's
// expiry are the pinned now.
TEST_F(RecordTypesTest, DefaultHistoryInfoIsAnInvalidFailedEntryOfNow)
{
    const HistoryInfo info;
    EXPECT_FALSE(info.isValid());
    EXPECT_EQ(info.id(), -1);
    EXPECT_EQ(info.type(), 255);
    EXPECT_EQ(info.result(), 1);
    EXPECT_EQ(info.countInfo().fileCount(), -1);
    EXPECT_EQ(info.countInfo().transSize(), -1);
    EXPECT_EQ(info.time(), m_now);
    EXPECT_EQ(info.send24Info().expireTime(), m_now);
}

TEST_F(RecordTypesTest, EntryFromATransferHasNoCountsUntilStored)
{
    TransFileStateList files;
    files.append(TransFileState("a", "/a", "a", 10, 10, 5));
    HistoryInfo info(1, 0, files, m_now, Send24Info());
    EXPECT_TRUE(info.isValid());
    EXPECT_EQ(info.id(), -1);
    EXPECT_EQ(info.files().count(), 1);
    EXPECT_EQ(info.countInfo().fileCount(), -1);
    EXPECT_EQ(info.countInfo().transCount(), -1);

    // Setting an empty comment still sets the comment flag, and a copy keeps the flags as they
    // are.
    info.setComment(QString());
    EXPECT_TRUE(info.isCommentSet());
    EXPECT_TRUE(info.comment().isEmpty());
    const HistoryInfo copy = info;
    EXPECT_TRUE(copy.isCommentSet());
    EXPECT_FALSE(copy.isPeerDevSet());
    EXPECT_TRUE(copy.isValid());

    // Argument order, as the getters show: file count, transferred count, file size, transferred
    // size.
    const TransCountInfo counts(3, 2, 300, 200);
    EXPECT_EQ(counts.fileCount(), 3);
    EXPECT_EQ(counts.transCount(), 2);
    EXPECT_EQ(counts.fileSize(), 300);
    EXPECT_EQ(counts.transSize(), 200);
}

// m_now moves with each setNow. After +1000 s, 2600 s remain. After another +2600 s the expiry is
// reached and 0 remains. One second later the answer is -1, so it goes below zero past the expiry.
TEST_F(RecordTypesTest, RemainingSecondsCountDownToTheExpiry)
{
    const Send24Info send24("123456", "https://link", m_now.addSecs(3600), false);
    EXPECT_EQ(send24.remainSecs(), 3600);
    setNow(m_now.addSecs(1000));
    EXPECT_EQ(send24.remainSecs(), 2600);
    setNow(m_now.addSecs(2600));
    EXPECT_EQ(send24.remainSecs(), 0);
    setNow(m_now.addSecs(1));
    EXPECT_EQ(send24.remainSecs(), -1);
}

TEST_F(RecordTypesTest, NewTransferRecordIsEmptyWithEveryFlagClear)
{
    TransInfoGroup record;
    EXPECT_EQ(record.param(), nullptr);
    EXPECT_FALSE(record.hasType());
    EXPECT_TRUE(record.key().isEmpty());
    EXPECT_EQ(record.time(), QDateTime::fromSecsSinceEpoch(0));
    EXPECT_EQ(record.expireTime(), QDateTime::fromSecsSinceEpoch(0));
    EXPECT_EQ(record.status(), 0);
    EXPECT_EQ(record.errorCode(), 0);
    EXPECT_FALSE(record.isUserCanceled());
    EXPECT_EQ(record.files().count(), 0);
    for (bool flag : {record.isParamSet(), record.isCommentSet(), record.isPeerDevIdSet(),
                      record.isKeySet(), record.isLinkSet(), record.isExpireTimeSet(),
                      record.isTimeSet(), record.isStatusSet(), record.isErrorCodeSet(),
                      record.isUserCanceledSet(), record.isFilesSet(), record.isThumbnailSet()})
        EXPECT_FALSE(flag);

    // Setting an empty comment sets its flag. The terms URL has no flag, and setting it sets
    // neither the key flag nor the link flag.
    record.setComment(QString());
    EXPECT_TRUE(record.isCommentSet());
    record.setTermsUrl("https://terms");
    EXPECT_EQ(record.termsUrl(), "https://terms");
    EXPECT_FALSE(record.isKeySet());
    EXPECT_FALSE(record.isLinkSet());
}

TEST_F(RecordTypesTest, ClearKeepsTypeFilesAndThumbnailButDropsTheirFlags)
{
    TransInfoGroup record;
    record.setType(4);
    record.setKey("123456");
    TransFileStateList files;
    files.append(TransFileState("a", "/a", "a", 1, 1, 5));
    record.setFiles(files);
    record.setThumbnail("jpeg");
    record.setTermsUrl("https://terms");

    // clear empties the key but leaves type, files, thumbnail and terms URL in place; only the
    // flags of the files and the thumbnail are dropped.
    record.clear();

    EXPECT_TRUE(record.key().isEmpty());
    EXPECT_FALSE(record.isKeySet());
    EXPECT_EQ(record.files().count(), 1);
    EXPECT_FALSE(record.isFilesSet());
    EXPECT_EQ(record.thumbnail(), QByteArray("jpeg"));
    EXPECT_FALSE(record.isThumbnailSet());
    EXPECT_EQ(record.type(), 4);
    EXPECT_EQ(record.termsUrl(), "https://terms");
}

TEST_F(RecordTypesTest, RecordOwnsOneCopyOfTheLastRequest)
{
    {
        TransInfoGroup record;
        const CountedParam first(1);
        const CountedParam second(2);
        record.setParam(first);
        record.setParam(second);
        // Count trace: first and second make 2. setParam(first) adds a clone (3). setParam(second)
        // adds a clone of second and frees the clone of first, so the count stays 3.
        EXPECT_EQ(CountedParam::s_alive, 3);
        ASSERT_NE(record.param(), nullptr);
        EXPECT_EQ(static_cast<const CountedParam*>(record.param())->value(), 2);
        EXPECT_TRUE(record.isParamSet());

        record.clear();
        // clear frees the record's clone (2). A new setParam adds one again (3), and leaving the
        // scope frees all three.
        EXPECT_EQ(CountedParam::s_alive, 2);
        EXPECT_EQ(record.param(), nullptr);
        record.setParam(first);
        EXPECT_EQ(CountedParam::s_alive, 3);
    }
    EXPECT_EQ(CountedParam::s_alive, 0);

    TransInfoGroup record;
    record.setParam(ParamLinkSharingDownload("123456", "a", "b"));
    // The clone keeps the dynamic type of the temporary it was given, so its fields remain
    // reachable through the ParamDownload base.
    EXPECT_EQ(typeid(*record.param()), typeid(ParamLinkSharingDownload));
    EXPECT_EQ(static_cast<const ParamDownload*>(record.param())->extra2(), "b");
}
