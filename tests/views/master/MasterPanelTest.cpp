// The device list panel against the service double, inside the program's
// application object: the service's device lists merged with the device
// table, selection and removal as the rooms panel hears them, and the
// context menu's device cache.
#include "BridgeFixture.h"
#include "CustomButton.h"
#include "DevInfoWriter.h"
#include "GlobalConfig.h"
#include "HistoryDatabase.h"
#include "LogInOutManager.h"
#include "MasterDevItem.h"
#include "MasterHomeItem.h"
#include "MasterList.h"
#include "MasterMenu.h"
#include "MasterTestSupport.h"
#include "MasterWidget.h"
#include "MyDevListManager.h"
#include "PeerDevDao.h"
#include "SendFileWidget.h"
#include "SignalRecorder.h"
#include "SlaveStateProvider.h"
#include "WidgetTestSupport.h"

#include <velkaro/rest/DeviceCredential.h>
#include <velkaro/service/PublishNearbyTask.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace MasterTest;

const QString Ann = QStringLiteral("ann@example.com");
const QString AnnPassword = QStringLiteral("ann-secret-1");
// The profile name the fixture's settings report for every device.
const QString Profile = QString::fromUtf8("B\xc3\xbcro \xe2\x9c\x93");

// What the rooms panel hears of the device list.
class RoomsRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList selected;
    QStringList removed;

public slots:
    void recvSigSelectedDev(const QString& devId) { selected.append(devId); }
    void recvSigRemovedDev(const QString& devId) { removed.append(devId); }
};

// Saves a picture of the widget where PARCELORA_SNAPSHOT_DIR points, to look at.
void snapshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + "/" + name + ".png");
}

class MasterPanelTest : public BridgeTest::BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        WidgetTest::loadResources();
        useKnownDevice();
        HistoryDatabase::instance()->init();
        GlobalConfig::instance()->removeUserId();
        GlobalConfig::instance()->removeUserPassword();
        messages = std::make_unique<WidgetTest::ScopedMessages>();
    }

    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<SendFileWidget*>(window))
                delete window;
        }
        messages.reset();
        LogInOutManager::deleteInstance();
        closeAll();
        WidgetTest::deleteSingletons();
        BridgeFixture::TearDown();
    }

    // A device the double knows, with the fixture's profile.
    void knownPeer(const std::string& id)
    {
        auto credential = std::make_shared<DeviceCredential>();
        keepAlive.push_back(credential);
        registerPeer(*credential, id);
        peers[id] = credential;
    }

    void publishNearby(const std::string& id)
    {
        Velkaro::PublishNearbyTask publish;
        ASSERT_EQ(runCore(publish, *peers.at(id)).back(), 257);
    }

    MasterWidget* startPanel()
    {
        MasterWidget* panel = MasterWidget::instance();
        panel->resize(320, 640);
        panel->show();
        panel->connectSlave(&rooms);
        panel->init();
        return panel;
    }

    // Three devices the double knows, listed with their names, and the file
    // manager's device cache kept.
    void startWithThreePeers()
    {
        for (const char* id : {"a-pc", "b-pc", "c-pc"}) {
            knownPeer(id);
            addDevice(id, PeerDevDao::Ordinary);
        }
        DevInfoWriter::instance()->init();
        startPanel();
        ASSERT_TRUE(waitFor([this] { return named("a-pc") && named("b-pc") && named("c-pc"); }));
    }

    MasterList* list() { return MasterWidget::instance()->list(); }

    bool waitFor(const std::function<bool()>& condition)
    {
        SignalRecorder loop;
        return loop.waitFor(condition);
    }

    bool named(const QString& id)
    {
        const MasterDevItem* entry = list()->findDevice(id);
        return entry && entry->profileName() == Profile;
    }

    void rightClick(const QString& id)
    {
        MasterDevItem* entry = list()->findDevice(id);
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(entry, Qt::RightButton, {}, entry->rect().center());
        ASSERT_NE(entry->menu(), nullptr);
    }

    RoomsRecorder rooms;
    std::map<std::string, std::shared_ptr<DeviceCredential>> peers;
    std::unique_ptr<WidgetTest::ScopedMessages> messages;
};

TEST_F(MasterPanelTest, LoggedOutListsRecentThenNearbyAndForgetsWhatTheServiceDoesNotKnow)
{
    knownPeer("peer-pc");
    knownPeer("near-pc");
    publishNearby("near-pc");
    addDevice("peer-pc", PeerDevDao::Ordinary);
    addDevice("gone-pc", PeerDevDao::Ordinary);

    startPanel();
    // The recent devices at once, then the service's names; the nearby
    // device joins at the end and is asked for its names too.
    ASSERT_TRUE(waitFor([this] {
        return ids(*list()) == QStringList({"peer-pc", "near-pc"}) && named("peer-pc") &&
               named("near-pc");
    })) << ids(*list()).join(",").toStdString();
    EXPECT_FALSE(PeerDevDao::instance()->exists("gone-pc"));
    EXPECT_EQ(PeerDevDao::instance()->type("near-pc"), PeerDevDao::LeftOut);
    EXPECT_EQ(list()->findDevice("near-pc")->kind(), MasterDevItem::Nearby);
    snapshot(*MasterWidget::instance(), "device-list");

    // Reloading lists the same devices once each.
    MasterHomeItem::instance()->reloadButton()->click();
    ASSERT_TRUE(service->waitForRequests("/api/v1/device/nearby/search", 2));
    ASSERT_TRUE(waitFor([this] { return list()->count() == 3 && named("near-pc"); }));
    EXPECT_EQ(ids(*list()), QStringList({"peer-pc", "near-pc"}));
}

TEST_F(MasterPanelTest, LogInPutsTheAccountsDevicesFirst)
{
    knownPeer("peer-pc");
    addDevice("peer-pc", PeerDevDao::Ordinary);
    service->addUser(Ann.toStdString(), AnnPassword.toStdString());
    startPanel();
    ASSERT_TRUE(waitFor([this] { return named("peer-pc"); }));

    LogInOutManager::instance()->logIn(Ann, AnnPassword);
    ASSERT_TRUE(waitFor([this] {
        const MasterDevItem* first = list()->deviceItem(1);
        return first && first->devId() == BridgeTest::OwnId && first->isOwn() &&
               named(BridgeTest::OwnId);
    }));
    EXPECT_EQ(ids(*list()), QStringList({BridgeTest::OwnId, "peer-pc"}));
    EXPECT_TRUE(MyDevListManager::instance()->contains(BridgeTest::OwnId));

    // This machine's own entry never offers to send to itself nor removal.
    rightClick(BridgeTest::OwnId);
    EXPECT_EQ(list()->findDevice(BridgeTest::OwnId)->menu()->entries(), MasterMenu::None);

    LogInOutManager::instance()->logOut();
    ASSERT_TRUE(waitFor([this] { return !list()->findDevice(BridgeTest::OwnId)->isOwn(); }));
    EXPECT_FALSE(MyDevListManager::instance()->contains(BridgeTest::OwnId));
}

TEST_F(MasterPanelTest, PickingAndMovingOpenTheRoomAndRemovalLastsOverARestart)
{
    for (const char* id : {"a-pc", "b-pc", "c-pc"}) {
        knownPeer(id);
        addDevice(id, PeerDevDao::Ordinary);
    }
    startPanel();
    ASSERT_TRUE(waitFor([this] { return named("a-pc") && named("b-pc") && named("c-pc"); }));
    const QStringList order = ids(*list());

    MasterDevItem* second = list()->findDevice(order.at(1));
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_EQ(rooms.selected, QStringList({order.at(1)}));
    EXPECT_EQ(list()->selectedDevice(), order.at(1));
    MasterWidget::instance()->moveDown();
    MasterWidget::instance()->moveUp();
    MasterWidget::instance()->moveUp();
    EXPECT_EQ(rooms.selected, QStringList({order.at(1), order.at(2), order.at(1), order.at(0)}));

    messages->recorder().answers << WidgetTest::MessageRecorder::Yes;
    rightClick("b-pc");
    MasterMenu* menu = list()->findDevice("b-pc")->menu();
    ASSERT_NE(menu->removeButton(), nullptr);
    menu->removeButton()->click();
    ASSERT_EQ(messages->recorder().messages.size(), 1);
    EXPECT_EQ(messages->recorder().messages.at(0).text,
              "Are You Sure You Want to Remove This Recent Device?");
    EXPECT_EQ(rooms.removed, QStringList({"b-pc"}));
    EXPECT_EQ(list()->findDevice("b-pc"), nullptr);

    // A new start reads the device table again: the device stays away.
    MasterWidget::deleteInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    startPanel();
    ASSERT_TRUE(service->waitForRequests("/api/v1/device/nearby/search", 2));
    ASSERT_TRUE(waitFor([this] { return named("a-pc") && named("c-pc"); }));
    EXPECT_EQ(list()->findDevice("b-pc"), nullptr);
    EXPECT_TRUE(PeerDevDao::instance()->isHidden("b-pc"));
    EXPECT_EQ(PeerDevDao::instance()->type("b-pc"), PeerDevDao::LeftOut);

    // A transfer with the lower device is its newest activity: when its room
    // says so, the entry moves to the top and stays selected.
    const QString lower = ids(*list()).last();
    list()->selectDevice(lower);
    addResumable(lower);
    SlaveStateProvider::instance()->updateState(lower);
    EXPECT_EQ(ids(*list()).first(), lower);
    EXPECT_EQ(list()->selectedDevice(), lower);
    EXPECT_TRUE(list()->findDevice(lower)->isExclamationShown());
}

TEST_F(MasterPanelTest, DevicesThatTakePushedKeysGoToTheMenuCacheAndToTheSendDialog)
{
    ASSERT_NO_FATAL_FAILURE(startWithThreePeers());
    // A name that cannot be one line of the cache nor one file name.
    const QString bad = QStringLiteral("bad,pc\r\nx");
    addDevice(bad, PeerDevDao::Ordinary);
    list()->appendMissing({bad});

    // What a device query reports: a, c and the bad one take pushed keys.
    DevInfoQueryList answer;
    const auto profileOf = [](const QString& id) {
        return id == "a-pc" ? QStringLiteral("Anna's phone") : Profile;
    };
    for (const QString& id : {QStringLiteral("c-pc"), QStringLiteral("a-pc"), bad})
        answer.append(DevInfoQuery(id, id + "-name", profileOf(id), "android", true, QByteArray()));
    answer.append(DevInfoQuery("b-pc", "b-pc-name", Profile, "android", false, QByteArray()));
    MasterWidget::instance()->recvSigDevInfoList(answer);

    QStringList expected;
    for (const QString& id : ids(*list())) {
        if (id == "a-pc" || id == "c-pc")
            expected << id + "," + profileOf(id);
    }
    QFile recent(DevInfoWriter::folderPath() + "/recent.ini");
    ASSERT_TRUE(recent.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(recent.readAll()), expected.join("\r\n") + "\r\n");

    rightClick("a-pc");
    MasterMenu* menu = list()->findDevice("a-pc")->menu();
    ASSERT_NE(menu->sendButton(), nullptr);
    menu->sendButton()->click();
    EXPECT_FALSE(menu->isVisible());
    SendFileWidget* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<SendFileWidget*>(window))
            dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->mode(), SendFileWidget::PushToDevice);
    EXPECT_EQ(dialog->titleLabel()->text(), "Anna's phone");
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MasterPanelTest, ADeviceMovedToTheTopStaysInTheMenuCache)
{
    ASSERT_NO_FATAL_FAILURE(startWithThreePeers());
    const QStringList peers = {"a-pc", "b-pc", "c-pc"};
    DevInfoQueryList answer;
    for (const QString& id : peers)
        answer.append(DevInfoQuery(id, id + "-name", Profile, "android", true, QByteArray()));
    MasterWidget::instance()->recvSigDevInfoList(answer);
    const auto cache = [] {
        QFile recent(DevInfoWriter::folderPath() + "/recent.ini");
        EXPECT_TRUE(recent.open(QIODevice::ReadOnly));
        return QString::fromUtf8(recent.readAll());
    };
    const auto expected = [&] {
        QString text;
        for (const QString& id : ids(*list())) {
            if (peers.contains(id))
                text += id + "," + Profile + "\r\n";
        }
        return text;
    };
    ASSERT_EQ(cache(), expected());

    // A transfer with the lowest device moves its entry to the top; it still
    // takes pushed keys, in the list and in the file manager's menu.
    QString lower;
    for (const QString& id : ids(*list())) {
        if (peers.contains(id))
            lower = id;
    }
    addResumable(lower);
    SlaveStateProvider::instance()->updateState(lower);
    ASSERT_EQ(ids(*list()).first(), lower);
    EXPECT_TRUE(list()->findDevice(lower)->hasPushId());
    EXPECT_TRUE(cache().startsWith(lower + ","));
    EXPECT_EQ(cache(), expected());
}

} // namespace

#include "MasterPanelTest.moc"
