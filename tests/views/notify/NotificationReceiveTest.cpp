// "Receive" on a pushed key's card, on the program's real receive flow: from
// the card to the files in the receive folder and one history entry, for an
// ordinary key and for a share key of the partner cloud, whose terms must be
// accepted first.
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "BottomBarNotification.h"
#include "CustomList.h"
#include "GlobalConfig.h"
#include "LinkSharingTermsDialog.h"
#include "MyDevListManager.h"
#include "NotificationCoreItem.h"
#include "NotificationDao.h"
#include "NotificationItem.h"
#include "NotificationReceiveStarter.h"
#include "RecvFolderChecker.h"
#include "TermsAnswerer.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "ToastManager.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

using namespace FlowTest;

// Runs the program's real receive flow from FlowFixture. A ProbeHost stands in as the transfer
// item host, and the real NotificationReceiveStarter is installed, so that a press on a card's
// receive button starts an actual download.
class NotificationReceiveTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        GlobalConfig::instance()->setNotiPopup(true);
        TransItemHost::install(&host);
        // Without this starter, receivePushed would not begin a real receive; NotifyViewsTest
        // installs a recorder in the same slot.
        BottomBarNotification::setReceiveStarter(&NotificationReceiveStarter::start);
    }
    void TearDown() override
    {
        // The starter is cleared first so no card left over can start a receive; the notification
        // singletons go before the fixture and the widget singletons last.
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
        // Every wait in these cases shares one deadline from the test delays, in milliseconds.
        return QTest::qWaitFor(condition, int(ParceloraTest::TestDelays::Deadline.count()));
    }

    // A card of a pushed key in a room of its own.
    NotificationItem* addCard(CustomList& room, const QString& key, qint64 size)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const RecptKeyInfo info(key, "Peer", "peer-pc", now, now.addSecs(600), 1, size, "x", {});
        // The card is built from the record as stored, so it carries the id the DAO assigned; the
        // key expires ten minutes after now.
        const int id = NotificationDao::instance()->addNotification(NotificationInfo(info, now));
        auto* card = new NotificationItem(NotificationDao::instance()->byId(id), &room);
        room.appendItem(card);
        return card;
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
    // The partner's terms were accepted before: a share key asks nothing.
    GlobalConfig::instance()->setShareLinkTermsAccepted(true);
    // History entries add up across the cases of the loop, so the expected count of each case is
    // the total so far plus one.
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
        // Each case gets a room of its own, which ends with the loop iteration.
        CustomList room(nullptr);
        room.resize(640, 480);
        auto* card = new NotificationItem(record, &room);
        room.appendItem(card);
        room.show();
        // A toast of the same record, so the check below can show that starting the transfer also
        // removes it.
        ToastManager::instance()->addToast(record);
        ASSERT_EQ(ToastManager::instance()->toasts().size(), 1);

        card->core()->bottomBar()->receivePushed();
        // The transfer began: the card, its row and its toast are gone.
        ASSERT_TRUE(waitFor([&] { return room.count() == 0; }));
        EXPECT_EQ(NotificationDao::instance()->count(), 0);
        EXPECT_TRUE(ToastManager::instance()->toasts().isEmpty());

        // Exactly one new entry per receive, with result 0, the comment of the push and a single
        // file named as sent.
        ASSERT_TRUE(waitFor([&] { return history().size() == entries + 1; }));
        ++entries;
        const HistoryInfo entry = history().last();
        EXPECT_EQ(entry.result(), 0);
        if (c.pushedPeer) {
            EXPECT_EQ(entry.peerDev(), "peer-pc");
        } else {
            EXPECT_FALSE(entry.peerDev().isEmpty());
        }
        EXPECT_EQ(entry.comment(), "take it");
        ASSERT_EQ(filesOf(entry).count(), 1);
        EXPECT_EQ(filesOf(entry).at(0).fileName(), c.file);
        // The file in the receive folder holds exactly the bytes the sender gave.
        EXPECT_EQ(ParceloraTest::readFile(inbox() + "/" + c.file.toStdString()), c.bytes);
    }
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    // After both cases the receive folder holds the two files and nothing else, and no message was
    // shown on the way.
    EXPECT_EQ(QDir(QString::fromStdString(inbox())).entryList(QDir::Files),
              (QStringList{"pushed.txt", "shared.txt"}));
}

TEST_F(NotificationReceiveTest, AnUnknownKeyIsShownAndTheCardStaysReady)
{
    CustomList room(nullptr);
    // A key the service does not know; its card still shows and can be pressed.
    NotificationItem* card = addCard(room, "987654", 3);
    BottomBarNotification* bar = card->core()->bottomBar();

    bar->receivePushed();
    ASSERT_TRUE(waitFor([&] { return !messages.recorder().messages.isEmpty(); }));
    EXPECT_EQ(messages.recorder().messages.first().text, "Invalid Key");
    // The failure leaves the bar out of receiving, keeps the card and its stored record, and
    // writes no history.
    EXPECT_FALSE(bar->isReceiving());
    EXPECT_EQ(room.count(), 1);
    EXPECT_EQ(NotificationDao::instance()->count(), 1);
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(NotificationReceiveTest, AShareKeyOnACardDownloadsOnlyOnceItsTermsWereAccepted)
{
    // The terms endpoint answers with one item whose raw_body is the text the dialog must show.
    Json::Value terms(Json::arrayValue);
    Json::Value text(Json::objectValue);
    text["raw_body"] = "Be kind to the cloud.";
    terms.append(text);
    service->script("/linksharing/terms", terms, "GET", true);
    CustomList room(nullptr);
    room.resize(640, 480);
    room.show();
    NotificationItem* card = addCard(room, makeLink("shared.txt", "shared words"), 12);
    BottomBarNotification* bar = card->core()->bottomBar();

    // Declined: the user hears why, nothing is downloaded, the card is ready
    // again.
    QStringList shown;
    // Sets how the next terms dialog is answered and records the text it showed.
    const auto answer = [&](void (*how)(LinkSharingTermsDialog*)) {
        ShareTest::answerTerms(&room, [&shown, how](LinkSharingTermsDialog* dialog) {
            shown.append(dialog->termsLabel()->text());
            how(dialog);
        });
    };
    answer(&ShareTest::closeTerms);
    bar->receivePushed();
    ASSERT_TRUE(waitFor([&] { return !messages.recorder().messages.isEmpty(); }));
    EXPECT_EQ(messages.recorder().messages.first().text, "The Terms Were Not Accepted");
    EXPECT_EQ(shown, QStringList{"Be kind to the cloud."});
    EXPECT_FALSE(bar->isReceiving());
    EXPECT_EQ(room.count(), 1);
    // Declining stores no acceptance, so the next press asks again.
    EXPECT_FALSE(GlobalConfig::instance()->getShareLinkTermsAccepted());
    EXPECT_TRUE(history().isEmpty());
    EXPECT_TRUE(QDir(QString::fromStdString(inbox())).entryList(QDir::Files).isEmpty());

    // Accepted: the download runs, and the terms are not asked again.
    answer(&ShareTest::acceptTerms);
    bar->receivePushed();
    ASSERT_TRUE(waitFor([&] { return room.count() == 0; }));
    ASSERT_TRUE(waitFor([&] { return history().size() == 1; }));
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/shared.txt"), "shared words");
    // The dialog came twice: once for the decline and once for the accept.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(GlobalConfig::instance()->getShareLinkTermsAccepted());
    // The only message is the one from the decline; the accepted download showed none.
    EXPECT_EQ(messages.recorder().messages.size(), 1);
}

} // namespace
