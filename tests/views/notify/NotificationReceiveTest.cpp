// "Receive" on a pushed key's card, on the program's real receive flow: from
// the card to the files in the receive folder and one history entry, for an
// ordinary key and for a share key of the partner cloud.
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "BottomBarNotification.h"
#include "CustomList.h"
#include "GlobalConfig.h"
#include "MyDevListManager.h"
#include "NotificationCoreItem.h"
#include "NotificationDao.h"
#include "NotificationItem.h"
#include "NotificationReceiveStarter.h"
#include "RecvFolderChecker.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "ToastManager.h"

#include <QDir>
#include <QPointer>
#include <QTest>

namespace {

using namespace FlowTest;

class NotificationReceiveTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        GlobalConfig::instance()->setNotiPopup(true);
        TransItemHost::install(&host);
        BottomBarNotification::setReceiveStarter(&NotificationReceiveStarter::start);
    }
    void TearDown() override
    {
        BottomBarNotification::setReceiveStarter(nullptr);
        ToastManager::deleteInstance();
        RecvFolderChecker::deleteInstance();
        MyDevListManager::deleteInstance();
        NotificationDao::deleteInstance();
        FlowFixture::TearDown();
        WidgetTest::deleteSingletons();
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, int(ParceloraTest::TestDelays::Deadline.count()));
    }

    ProbeHost host;
    WidgetTest::ScopedMessages messages;
};

TEST_F(NotificationReceiveTest, ReceiveOnTheCardEndsInTheFilesAndOneHistoryEntry)
{
    struct Case
    {
        const char* name;
        std::function<QString()> makeKey;
        QString file;
        std::string bytes;
        // The sending device named by the push; a share key's transfer
        // names the cloud's own.
        bool pushedPeer;
    };
    const Case cases[] = {
        {"ordinary key", [&] { return peerSend("pushed.txt", "pushed bytes"); }, "pushed.txt",
         "pushed bytes", true},
        {"share key", [&] { return makeLink("shared.txt", "shared words"); }, "shared.txt",
         "shared words", false},
    };
    int entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = c.makeKey();
        const QDateTime now = QDateTime::currentDateTime();
        const RecptKeyInfo info(key, "Peer", "peer-pc", now, now.addSecs(600), 1,
                                qint64(c.bytes.size()), "take it", {});
        const int id = NotificationDao::instance()->addNotification(NotificationInfo(info, now));
        ASSERT_NE(id, -1);
        const NotificationInfo record = NotificationDao::instance()->byId(id);
        CustomList room(nullptr);
        room.resize(640, 480);
        auto* card = new NotificationItem(record, &room);
        room.appendItem(card);
        room.show();
        ToastManager::instance()->addToast(record);
        ASSERT_EQ(ToastManager::instance()->toasts().size(), 1);

        card->core()->bottomBar()->receivePushed();
        // The transfer began: the card, its row and its toast are gone.
        ASSERT_TRUE(waitFor([&] { return room.count() == 0; }));
        EXPECT_EQ(NotificationDao::instance()->count(), 0);
        EXPECT_TRUE(ToastManager::instance()->toasts().isEmpty());

        ASSERT_TRUE(waitFor([&] { return history().size() == entries + 1; }));
        ++entries;
        const HistoryInfo entry = history().last();
        EXPECT_EQ(entry.result(), 0);
        if (c.pushedPeer)
            EXPECT_EQ(entry.peerDev(), "peer-pc");
        else
            EXPECT_FALSE(entry.peerDev().isEmpty());
        EXPECT_EQ(entry.comment(), "take it");
        ASSERT_EQ(filesOf(entry).count(), 1);
        EXPECT_EQ(filesOf(entry).at(0).fileName(), c.file);
        EXPECT_EQ(ParceloraTest::readFile(inbox() + "/" + c.file.toStdString()), c.bytes);
    }
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    EXPECT_EQ(QDir(QString::fromStdString(inbox())).entryList(QDir::Files),
              (QStringList{"pushed.txt", "shared.txt"}));
}

TEST_F(NotificationReceiveTest, AnUnknownKeyIsShownAndTheCardStaysReady)
{
    const QDateTime now = QDateTime::currentDateTime();
    const RecptKeyInfo info("987654", "Peer", "peer-pc", now, now.addSecs(600), 1, 3, "x", {});
    const int id = NotificationDao::instance()->addNotification(NotificationInfo(info, now));
    CustomList room(nullptr);
    auto* card = new NotificationItem(NotificationDao::instance()->byId(id), &room);
    room.appendItem(card);
    BottomBarNotification* bar = card->core()->bottomBar();

    bar->receivePushed();
    ASSERT_TRUE(waitFor([&] { return !messages.recorder().messages.isEmpty(); }));
    EXPECT_EQ(messages.recorder().messages.first().text, "Invalid Key");
    EXPECT_FALSE(bar->isReceiving());
    EXPECT_EQ(room.count(), 1);
    EXPECT_EQ(NotificationDao::instance()->count(), 1);
    EXPECT_TRUE(history().isEmpty());
}

} // namespace
