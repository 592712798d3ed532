// A key another device pushes here, from the service double to a card in a
// room's list and a desktop toast, as the main window will wire them.
#include "BridgeFixture.h"

#include "BottomBarNotification.h"
#include "CustomList.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "NotificationCoreItem.h"
#include "NotificationDao.h"
#include "NotificationItem.h"
#include "PeerDevDao.h"
#include "RecptKeyListener.h"
#include "SlaveStateProvider.h"
#include "Toast.h"
#include "ToastManager.h"

#include <velkaro/runtime/TextCodec.h>
#include <velkaro/service/PushKeyTask.h>

#include <QTest>

namespace {

using namespace BridgeTest;

using PushedKeyFlowTest = BridgeFixture;

// Wires the listener's two signals the way the main window would: each added notification id
// becomes a NotificationItem in a local room list, and each toast request goes to the
// ToastManager. Receiving from the card must then remove the card, the stored notification and the
// toast together.
TEST_F(PushedKeyFlowTest, APushedKeyBecomesACardAndAToastThatReceiveRemoves)
{
    HistoryDatabase::instance()->init();
    // Popups are switched on before the listener starts, because the test expects exactly one
    // toast for the pushed key.
    GlobalConfig::instance()->setNotiPopup(true);
    useKnownDevice();
    DeviceCredential peer;
    registerPeer(peer, "peer-pc");

    CustomList room(nullptr);
    RecptKeyListener* listener = RecptKeyListener::instance();
    QObject::connect(listener, &RecptKeyListener::notificationAdded, [&](const QString&, int id) {
        room.appendItem(new NotificationItem(NotificationDao::instance()->byId(id), &room));
    });
    QObject::connect(
        listener, &RecptKeyListener::toastRequested,
        [](const NotificationInfo& record) { ToastManager::instance()->addToast(record); });
    QStringList started;
    // The starter stands in for a real receive. It records the key, then queues beginTrans on the
    // bar, so the card behaves as if a transfer had begun without moving any data. The queued call
    // runs on a later event-loop turn, inside the qWaitFor below.
    BottomBarNotification::setReceiveStarter([&](const NotificationInfo& record, QObject* bar) {
        started.append(record.key());
        QMetaObject::invokeMethod(bar, "beginTrans", Qt::QueuedConnection);
    });

    listener->start();
    // The key is pushed only after the service double has seen the listener's subscription
    // request, so the push lands while someone is listening.
    ASSERT_TRUE(service->waitForRequests("/push/v1/sub", 1));
    const std::string key = createKey(peer);
    Velkaro::PushKeyTask push(Velkaro::fromUtf8(key), OwnId, L"take these", {});
    ASSERT_EQ(runCore(push, peer).back(), 257);

    // The card and the toast come from the same pushed key, so the toast is checked once the card
    // exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count() == 1; }, 60000));
    ASSERT_EQ(ToastManager::instance()->toasts().size(), 1);
    EXPECT_EQ(ToastManager::instance()->toasts().first()->key(), QString::fromStdString(key));
    auto* card = static_cast<NotificationItem*>(room.customItems().first());

    // This goes through the starter set above, so started holds the key once if the card's receive
    // ran exactly once.
    card->core()->bottomBar()->receivePushed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count() == 0; }, 60000));
    EXPECT_EQ(started, QStringList{QString::fromStdString(key)});
    EXPECT_EQ(NotificationDao::instance()->count(), 0);
    EXPECT_TRUE(ToastManager::instance()->toasts().isEmpty());

    // The starter is cleared and the singletons are deleted so the next test builds fresh ones.
    // The listener and the toast manager go before the DAOs and the history database they read
    // through.
    BottomBarNotification::setReceiveStarter(nullptr);
    RecptKeyListener::deleteInstance();
    ToastManager::deleteInstance();
    SlaveStateProvider::deleteInstance();
    NotificationDao::deleteInstance();
    PeerDevDao::deleteInstance();
    HistoryDao::deleteInstance();
    HistoryDatabase::deleteInstance();
}

} // namespace
