/*
 * Checks that the hooks the program installs reach the real flows. A pushed key's Receive button
 * on a bottom-bar card runs a receive into the inbox and the history, and the send starter and the
 * file adder start Senders against the service double. SetUp installs the probe host and the
 * hooks. TearDown deletes any waiting dialogs first, then the window, and then removes the hooks.
 */
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include "BottomBarNotification.h"
#include "MainWidget.h"
#include "ProgramHooks.h"
#include "SendFileAdder.h"
#include "SendInvoker.h"
#include "SendStarter.h"
#include "Sender.h"
#include "WaitRecverWidget.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

// The seams that the program fills: each reaches the real flows.

namespace {

using namespace FlowTest;

class ProgramHooksTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        TransItemHost::install(&host);
        ProgramHooks::install(nullptr);
    }
    void TearDown() override
    {
        // Waiting dialogs left by the send test are top-level windows; they are deleted here,
        // before the main window.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<WaitRecverWidget*>(widget))
                delete widget;
        }
        MainWidget::deleteInstance();
        ProgramHooks::remove();
        WidgetTest::deleteSingletons();
        FlowFixture::TearDown();
    }

    ProbeHost host;
};

TEST_F(ProgramHooksTest, APushedKeysReceiveRunsAReceiverForTheSendingDevice)
{
    // peerSend gives the key of a file that is waiting to be received. The record names peer-pc as
    // the device and carries a comment, and the history entry must keep both.
    const QString key = peerSend("pushed.txt", "pushed words");
    const QDateTime now = QDateTime::currentDateTime();
    // The key info is valid from now until one hour later.
    const NotificationInfo record(
        1, RecptKeyInfo(key, "Ann", "peer-pc", now, now.addSecs(3600), 1, 12, "for you", {}), now);
    // The card's "Receive", through the installed starter.
    BottomBarNotification card(record, nullptr);
    card.receivePushed();
    EXPECT_TRUE(card.isReceiving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().size() == 1; }, 60000));
    EXPECT_EQ(ParceloraTest::readFile(inbox() + "/pushed.txt"), "pushed words");
    const HistoryInfo entry = history().first();
    EXPECT_EQ(entry.peerDev(), "peer-pc");
    EXPECT_EQ(entry.comment(), "for you");
}

TEST_F(ProgramHooksTest, TheSendDialogsStartSendersAndASendByKeyFromOutsideWaitsForItsReceiver)
{
    const std::string file = ownFile("notes.txt", "some notes");

    // A push from the send dialog: a Sender to the device, tied to the ui.
    TransFileStateList files;
    files.append(TransFileState("1", QString::fromStdString(file), "notes.txt", 10, 0, 1));
    UiRecorder ui;
    // The mode and the comment reach the Sender unchanged, and the Sender asks the service to
    // create a key.
    QObject* sender = SendStarter::current()->start(files, 2, "peer-pc", "hello", &ui);
    ASSERT_NE(qobject_cast<Sender*>(sender), nullptr);
    EXPECT_EQ(static_cast<Sender*>(sender)->mode(), 2);
    EXPECT_EQ(static_cast<Sender*>(sender)->record().comment(), "hello");
    EXPECT_TRUE(service->waitForRequests("/api/v1/key/create", 1));

    // A send by key from a later start: the waiting dialog opens and its
    // Sender asks for a key.
    SendFileAdder::instance()->addFiles("*", QString::fromStdString(file));
    WaitRecverWidget* wait = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<WaitRecverWidget*>(widget))
            wait = found;
    }
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->parentWidget(), MainWidget::existing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wait->key().isEmpty(); }, 60000));
    EXPECT_EQ(wait->key().size(), 6);
    EXPECT_EQ(SendInvoker::instance()->findChildren<Sender*>().size(), 2);
}

} // namespace
