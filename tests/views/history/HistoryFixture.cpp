/*
 * Supports the history view tests with a fresh history database in a temporary folder per case and
 * a fixed clock. SetUp sets the clock an hour after Start, so entries at the default time are an
 * hour old. write turns an Entry into a TransInfoGroup and stores it through HistoryWriteHelper,
 * returning its id. files and realFiles build file lists, and addDevice registers a peer with a
 * display name. TearDown deletes every singleton the cases may have created.
 */
#include "HistoryFixture.h"

#include "GlobalConfig.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "MyDevListManager.h"
#include "NotificationDao.h"
#include "ParamDownload.h"
#include "ParamUpload.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "RecptKeyListener.h"
#include "SlaveStateProvider.h"
#include "TestEnvironment.h"
#include "TransInfoGroup.h"

#include <QDir>
#include <QFile>

namespace {
// The time the test clock reports; setNow changes it, and the clock source reads it on every call.
QDateTime s_now;
} // namespace

void HistoryFixture::SetUp()
{
    WidgetTest::WidgetCase::SetUp();
    // Each case gets its own temporary folder, which holds the database and any files made with
    // realFiles.
    m_folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("history"));
    GlobalConfig::instance()->init();
    HistoryDatabase::instance()->init(m_folder + QStringLiteral("/history.DB"));
    // Entries default to Start, so at this clock they are one hour old, and a key without an
    // explicit expiry has 23 hours left.
    setNow(Start + 3600);
}

void HistoryFixture::TearDown()
{
    // The clock is reset first, so nothing still reads s_now through the lambda once the
    // singletons are gone.
    HistoryClock::setSource({});
    RecptKeyListener::deleteInstance();
    MyDevListManager::deleteInstance();
    SlaveStateProvider::deleteInstance();
    HistoryWriteHelper::deleteInstance();
    NotificationDao::deleteInstance();
    PeerDevDao::deleteInstance();
    HistoryDao::deleteInstance();
    // HistoryDatabase and GlobalConfig, the two that SetUp initialised, are deleted after the
    // singletons that cases create on demand.
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
    WidgetTest::WidgetCase::TearDown();
}

void HistoryFixture::setNow(qint64 seconds)
{
    s_now = at(seconds);
    // The lambda captures nothing and reads s_now each time it is called, so the clock follows
    // every later setNow.
    HistoryClock::setSource([] { return s_now; });
}

// Only non-empty optional fields are set on the record. For example, time Start with key "123456"
// and expire 0 gives an expiry of Start + 86400.
int HistoryFixture::write(const Entry& entry)
{
    TransInfoGroup record;
    record.setType(entry.type);
    // A received entry keeps the receive folder, as a download by key does.
    if (entry.type == 2 || entry.type == 4 || entry.type == 5)
        record.setParam(ParamDownload(entry.key, QString(), QString()));
    else
        record.setParam(ParamUpload(entry.files, 0, QString(), QByteArray()));
    // An empty peer leaves the record without a peer device, as for an entry that is not tied to a
    // room.
    if (!entry.peer.isEmpty())
        record.setPeerDevId(entry.peer);
    if (!entry.comment.isEmpty())
        record.setComment(entry.comment);
    if (!entry.key.isEmpty()) {
        record.setKey(entry.key);
        // A zero expire means one day after the entry's time. The expiry is set only when there is
        // a key.
        record.setExpireTime(at(entry.expire ? entry.expire : entry.time + 86400));
    }
    if (!entry.link.isEmpty())
        record.setLink(entry.link);
    record.setTime(at(entry.time));
    record.setStatus(entry.status);
    record.setUserCanceled(entry.userCanceled);
    record.setFiles(entry.files);
    if (!entry.thumb.isEmpty())
        record.setThumbnail(entry.thumb);
    return HistoryWriteHelper::instance()->write(record);
}

TransFileStateList HistoryFixture::files(int n, qint64 size, const QString& under) const
{
    const QString dir = under.isEmpty() ? m_folder : under;
    TransFileStateList list;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("file%1.bin").arg(i);
        // The id is the index in hex, so file 10 gets id "a". Both sizes equal size, so every file
        // reads as fully transferred.
        list.append(TransFileState(QString::number(i, 16), dir + QLatin1Char('/') + name, name,
                                   size, size, 5));
    }
    return list;
}

TransFileStateList HistoryFixture::realFiles(int n, qint64 size) const
{
    const TransFileStateList list = files(n, size);
    for (int i = 0; i < list.count(); ++i) {
        QFile file(list.at(i).filePath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file is filled with size bytes of 'x', so checks that the files still exist and
        // have unchanged sizes pass.
        file.write(QByteArray(static_cast<int>(size), 'x'));
    }
    return list;
}

void HistoryFixture::addDevice(const QString& devId, const QString& profile, bool hasPushId)
{
    PeerDevDao::instance()->ensureDevice(devId, 0, false);
    // The device is first made to exist and then given the profile as its name, the profile
    // followed by "'s PC" as its PC name, and a push id flag that resume paths read.
    PeerDevDao::instance()->updateDevice(PeerDevInfo(devId, profile + QStringLiteral("'s PC"),
                                                     profile, QStringLiteral("Windows"), hasPushId,
                                                     QByteArray()));
}
