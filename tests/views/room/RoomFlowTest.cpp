// A room's history cards driving the real flows against the service double:
// a resumed receive becomes a live card and then a new entry, a deleted
// pending key is deleted on the service.
#include "FlowFixture.h"
#include "HistoryFixture.h"

#include "BottomBarHistory.h"
#include "HistoryDao.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "RecptKeyListener.h"
#include "RecvFolderChecker.h"
#include "ResumeBar.h"
#include "SlaveDevView.h"
#include "SlaveStateProvider.h"
#include "SlaveViewList.h"
#include "SlaveWidget.h"
#include "TopBarHistory.h"
#include "TransItemHost.h"
#include "TransTaskItem.h"
#include "WidgetTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

namespace {

class RoomFlowTest : public FlowTest::FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        PeerDevDao::instance()->ensureDevice("peer-pc", 0, false);
        PeerDevDao::instance()->updateDevice(
            PeerDevInfo("peer-pc", "Peer PC", "Mina", "Windows", true, QByteArray()));
        rooms = SlaveWidget::instance();
        rooms->init();
        rooms->resize(640, 760);
        rooms->show();
        TransItemHost::install(rooms);
    }
    void TearDown() override
    {
        SlaveWidget::deleteInstance();
        RecvFolderChecker::deleteInstance();
        RecptKeyListener::deleteInstance();
        SlaveStateProvider::deleteInstance();
        FlowFixture::TearDown();
        WidgetTest::deleteSingletons();
    }

    int writeEntry(int type, int status, bool userCanceled, const QString& key)
    {
        HistoryFixture::Entry e;
        e.type = type;
        e.status = status;
        e.userCanceled = userCanceled;
        const QDateTime now = QDateTime::currentDateTime();
        e.time = now.toSecsSinceEpoch() - 600;
        e.key = key;
        e.expire = now.toSecsSinceEpoch() + 3600;
        e.files.append(TransFileState("0", QString::fromStdString(inbox()) + "/photo.jpg",
                                      "photo.jpg", 13, 5, 8));
        return HistoryFixture::write(e);
    }

    LoadHistoryItem* cardOf(int id) const
    {
        const SlaveDevView* room = rooms->findRoom("peer-pc");
        for (CustomItem* row : room ? room->list()->customItems() : QList<CustomItem*>()) {
            auto* item = qobject_cast<LoadHistoryItem*>(row);
            if (item && item->historyId() == id)
                return item;
        }
        return nullptr;
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 60000);
    }

    SlaveWidget* rooms = nullptr;
};

TEST_F(RoomFlowTest, AStoppedReceiveResumesFromItsCardIntoANewEntry)
{
    const QString key = peerSend("photo.jpg", "picture bytes");
    const int stopped = writeEntry(4, 258, true, key);
    rooms->showRoom("peer-pc");
    LoadHistoryItem* card = cardOf(stopped);
    ASSERT_NE(card, nullptr);
    ResumeBar* bar = card->core()->bottomBar()->resumeBar();
    ASSERT_NE(bar, nullptr);

    bar->resumePushed();
    bar->resumePushed();
    EXPECT_TRUE(bar->isBusy());
    // Once the transfer begins its live card takes the place of the entry.
    ASSERT_TRUE(waitFor([&] { return cardOf(stopped) == nullptr; }));
    EXPECT_FALSE(HistoryDao::instance()->historyById(stopped).isValid());
    ASSERT_TRUE(waitFor([&] {
        const QList<HistoryInfo> rows = history();
        return rows.size() == 2 && rows.last().result() == 0;
    }));
    const HistoryInfo resumed = history().last();
    EXPECT_EQ(resumed.peerDev(), "peer-pc");
    EXPECT_EQ(resumed.send24Info().key(), key);
    ASSERT_TRUE(waitFor([&] { return cardOf(resumed.id()) != nullptr; }));
    EXPECT_FALSE(rooms->isDeviceTransferring("peer-pc"));
    QFile received(QString::fromStdString(inbox()) + "/photo.jpg");
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), "picture bytes");
}

TEST_F(RoomFlowTest, DeletingAPendingPushedKeyDeletesTheKeyOnTheService)
{
    WidgetTest::ScopedMessages messages;
    const QString key = QString::fromStdString(createKey(peer));
    const int pending = writeEntry(3, 257, false, key);
    rooms->showRoom("peer-pc");
    LoadHistoryItem* card = cardOf(pending);
    ASSERT_NE(card, nullptr);

    messages.recorder().answers = {WidgetTest::MessageRecorder::Yes};
    card->core()->topBar()->removePushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text,
              "Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot "
              "Download It.");
    EXPECT_EQ(cardOf(pending), nullptr);
    EXPECT_FALSE(HistoryDao::instance()->historyById(pending).isValid());
    EXPECT_TRUE(service->waitForRequests("/api/v1/key/delete/" + key.toStdString(), 1));
}

} // namespace
