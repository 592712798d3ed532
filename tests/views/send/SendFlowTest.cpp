#include "FlowFixture.h"
#include "FlowProbes.h"
#include "WidgetTestSupport.h"

#include "CustomButton.h"
#include "CustomLoadingLabel.h"
#include "FlowSendStarter.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "SendFileAdder.h"
#include "SendFileListUnit.h"
#include "SendFileWidget.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "TaskBase.h"
#include "TestDelays.h"
#include "TestEnvironment.h"
#include "WaitRecverWidget.h"
#include "transfer_Fixture.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <json/reader.h>

// The send dialogs on the real flows: the program's starter and key-send
// opener against the service double, with a second device on the other end.

namespace {

using namespace FlowTest;
using Answer = WidgetTest::MessageRecorder::Answer;

class SendFlowTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        // The rooms' cards.
        TransItemHost::install(&host);
        SendStarter::install(std::make_unique<FlowSendStarter>());
        SendFileAdder::setKeySendOpener(&WaitRecverWidget::openForSend);
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            delete widget;
        SendStarter::install(nullptr);
        FlowFixture::TearDown();
        WidgetTest::deleteSingletons();
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, int(ParceloraTest::TestDelays::Deadline.count()));
    }
    QList<Sender*> senders() const { return SendInvoker::instance()->findChildren<Sender*>(); }
    // The one open waiting dialog, or null.
    static WaitRecverWidget* waitingDialog()
    {
        WaitRecverWidget* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<WaitRecverWidget*>(widget)) {
                EXPECT_EQ(found, nullptr);
                found = dialog;
            }
        }
        return found;
    }
    // The names of the files the double was asked to create a key for.
    QStringList keyFileNames()
    {
        QStringList names;
        // Held in a local: a range over a member of the returned temporary
        // would outlive it.
        const Json::Value body = service->lastRequestBody("/api/v1/key/create");
        for (const Json::Value& file : body["file"])
            names << QString::fromStdString(file["name"].asString());
        return names;
    }

    // A real click: the buttons check that the pointer is still over them.
    static void click(QWidget* button)
    {
        const QPoint centre = button->rect().center();
        QCursor::setPos(button->mapToGlobal(centre));
        QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    }

    ProbeHost host;
    WidgetTest::ScopedMessages messages;
};

TEST_F(SendFlowTest, TheSendDialogStartsAPushOfExactlyTheListedEntries)
{
    PeerDevDao::instance()->insertDevice(PeerDevInfo("peer-pc"), 0);
    const QString root = folderWith({"a.txt", "Photos/2016/x.jpg", "left-out.txt"});
    QPointer<SendFileWidget> dialog = new SendFileWidget("peer-pc", nullptr);
    dialog->show();
    dialog->addFiles({root + "/a.txt", root + "/Photos"});
    ASSERT_TRUE(dialog->sendButton()->isEnabled());
    click(dialog->sendButton());

    ASSERT_EQ(senders().size(), 1);
    const Sender* sender = senders().first();
    EXPECT_EQ(sender->mode(), 2);
    EXPECT_EQ(sender->record().peerDevId(), "peer-pc");
    EXPECT_EQ(sender->record().comment(), dialog->defaultComment());
    ASSERT_TRUE(service->waitForRequests("/api/v1/key/create", 1));
    EXPECT_EQ(keyFileNames(), (QStringList{"a.txt", "Photos/2016/x.jpg"}));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->loadingLabel()->isVisible());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
}

TEST_F(SendFlowTest, ASendByKeyFromTheDialogIsReceivedByTheOtherDevice)
{
    const QString root = folderWith({"one.txt", "two.txt"});
    QPointer<SendFileWidget> dialog = new SendFileWidget(SendFileWidget::SendByKey, nullptr);
    dialog->show();
    dialog->addFiles({root + "/one.txt", root + "/two.txt"});
    click(dialog->sendButton());
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }));

    QPointer<WaitRecverWidget> waiting = waitingDialog();
    ASSERT_FALSE(waiting.isNull());
    ASSERT_EQ(senders().size(), 1);
    EXPECT_EQ(senders().first()->mode(), 0);
    ASSERT_TRUE(waitFor([&] { return !waiting->key().isEmpty(); }));
    EXPECT_EQ(keyFileNames(), (QStringList{"one.txt", "two.txt"}));

    std::string folder;
    EXPECT_EQ(peerReceive(waiting->key(), &folder), 257);
    EXPECT_EQ(ParceloraTest::readFile(folder + "/two.txt"), "two.txt");
    // The receiver joined: the dialog goes away without a word.
    ASSERT_TRUE(waitFor([&] { return waiting.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return history().size() == 1; }));
    EXPECT_EQ(history().first().result(), 0);
    for (const auto& m : messages.recorder().messages)
        ADD_FAILURE() << m.text.toStdString();
}

TEST_F(SendFlowTest, CancelFromTheWaitingDialogLeavesNothingOnTheService)
{
    const QString root = folderWith({"x.txt"});
    SendFileAdder::instance()->addFiles("*", root + "/x.txt");
    QPointer<WaitRecverWidget> waiting = waitingDialog();
    ASSERT_FALSE(waiting.isNull());
    ASSERT_EQ(senders().size(), 1);
    Sender* sender = senders().first();
    ASSERT_TRUE(waitFor([&] { return !waiting->key().isEmpty(); }));
    const std::string key = waiting->key().toStdString();
    // The sender waits on the service for somebody to take the key.
    ASSERT_TRUE(service->waitForTransfers(
        [&](const Json::Value& all) { return all["keys"][key]["channels"].isMember("primary"); }));

    messages.recorder().answers.append(Answer::Yes);
    QTest::keyClick(waiting, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return waiting.isNull(); }));
    EXPECT_TRUE(sender->isUserCanceled());
    ASSERT_TRUE(waitFor([&] { return !sender->task()->isRunning(); }));

    // Every channel the send used has ended as canceled: no exchange is held
    // and no receiver could still join.
    const Json::Value channels = service->transfer(key).isNull()
                                     ? Json::Value()
                                     : service->transfers()["keys"][key]["channels"];
    for (const std::string& name : channels.getMemberNames())
        EXPECT_EQ(channels[name]["phase"].asString(), "canceled") << name;
    std::string folder;
    EXPECT_NE(peerReceive(QString::fromStdString(key), &folder), 257);
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(history().isEmpty());
    // Only the question was shown; the sender's "Canceled" is not.
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.first().text, "Do You Want To Stop The File Transfer?");
}

} // namespace
