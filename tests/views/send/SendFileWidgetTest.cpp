/*
 * Opens SendFileWidget dialogs, either in the send-by-key mode or for a device id, adds files to
 * them, and checks the title, send button, comment box and what a send does. Sends go to a
 * recorded starter whose calls hold mode, device, comment and file list; the tests drive its
 * senders by emitting beginTrans, endTrans or error. A dialog deletes itself when done, which the
 * tests watch through a QPointer, and any waiting dialog left open is deleted in TearDown. Files
 * are sparse, so sizes around the 20 GiB limit cost no disk space.
 */
#include "SendFileWidget.h"
#include "CustomButton.h"
#include "CustomLoadingLabel.h"
#include "GlobalConfig.h"
#include "QtWaits.h"
#include "SendFileListUnit.h"
#include "SendTestSupport.h"
#include "TestEnvironment.h"
#include "WaitRecverWidget.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// 20 × 1024 × 1024 × 1024 bytes, the largest push to a device the tests expect to pass.
constexpr qint64 kLimit = 21474836480LL;

class SendDialogCase : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetCase::SetUp();
        folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("dialog"));
        GlobalConfig::instance()->init();
    }
    void TearDown() override
    {
        // The pointer is null once the dialog has deleted itself, and deleting null does nothing.
        delete dialog.data();
        // Waiting dialogs opened by a send are top-level widgets that the test does not hold, so
        // they are found and deleted here.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<WaitRecverWidget*>(widget))
                delete widget;
        GlobalConfig::deleteInstance();
        WidgetCase::TearDown();
    }
    void open(SendFileWidget* widget)
    {
        dialog = widget;
        dialog->show();
    }
    QString file(const QString& name, qint64 size)
    {
        const QString path = folder + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Sparse: the size without the disk space.
        EXPECT_TRUE(out.resize(size));
        return path;
    }
    // True once the dialog has deleted itself within the wait.
    bool closes()
    {
        return ParceloraTest::qWaitFor([this] { return dialog.isNull(); });
    }
    // Returns the first top-level waiting dialog, or null if there is none.
    static WaitRecverWidget* waitingDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<WaitRecverWidget*>(widget))
                return wait;
        return nullptr;
    }

    QString folder;
    WidgetTest::ScopedMessages messages;
    // Records each start of a send and the senders it created.
    SendTest::ScopedStarter starters;
    SendTest::ScopedChooser chooser;
    // Guarded so that tests notice the dialog deleting itself instead of holding a dangling
    // pointer.
    QPointer<SendFileWidget> dialog;
};

TEST_F(SendDialogCase, SendByKeyHandsTheListedFilesToTheWaitingDialog)
{
    open(new SendFileWidget(SendFileWidget::SendByKey, nullptr));
    EXPECT_EQ(dialog->titleLabel()->text(), "Send Directly");
    EXPECT_FALSE(dialog->sendButton()->isEnabled());

    const QString sub = folder + "/Photos";
    QDir().mkpath(sub + "/2016");
    file("Photos/2016/x.jpg", 5);
    // A send by key has no size limit.
    dialog->addFiles({file("big.bin", kLimit + 1), sub});
    // The send button is enabled as soon as the list holds anything.
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    // The comment box does not show in the send-by-key mode, even with files listed.
    EXPECT_FALSE(dialog->commentEdit()->isVisible());

    // The button looks where the cursor is at the release.
    QCursor::setPos(dialog->sendButton()->mapToGlobal(dialog->sendButton()->rect().center()));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(closes());
    ASSERT_TRUE(waitingDialog());
    EXPECT_TRUE(waitingDialog()->isVisible());
    ASSERT_EQ(starters.starter().calls.size(), 1);
    const SendTest::StartCall& call = starters.starter().calls.first();
    EXPECT_EQ(call.mode, 0);
    EXPECT_EQ(SendTest::names(call.files), QStringList({"big.bin", "Photos/2016/x.jpg"}));
    // kLimit + 1 from big.bin plus 5 from x.jpg gives kLimit + 6.
    EXPECT_EQ(call.files.totalSize(), kLimit + 6);
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
}

TEST_F(SendDialogCase, NothingToSendKeepsTheDialogOpen)
{
    open(new SendFileWidget(SendFileWidget::SendByKey, nullptr));
    const QString empty = folder + "/empty";
    QDir().mkpath(empty);
    // An empty folder makes one row and enables the button, but its walk finds no file.
    dialog->addFiles({empty});
    ASSERT_TRUE(dialog->sendButton()->isEnabled());
    dialog->sendPushed();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    // A message is shown, the row stays, and no send starts.
    EXPECT_EQ(messages.recorder().messages[0].text, "No Files To Send");
    EXPECT_EQ(dialog->listUnit()->count(), 1);
    EXPECT_TRUE(starters.starter().calls.isEmpty());
}

TEST_F(SendDialogCase, APushAbove20GiBIsRefusedAndExactly20GiBPasses)
{
    open(new SendFileWidget(QStringLiteral("dev-1"), nullptr));
    // A device the table does not know.
    EXPECT_EQ(dialog->titleLabel()->text(), "Unknown");
    const QString big = file("big.bin", kLimit + 1);
    dialog->addFiles({big});
    // kLimit + 1 is one byte over the limit, so the send is refused with a message and nothing
    // starts.
    dialog->sendPushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages[0].text, "The Maximum Size For Transfer Is 20GB");
    EXPECT_TRUE(starters.starter().calls.isEmpty());

    // Shrunk to exactly kLimit, the same file is listed afresh and accepted.
    QFile(big).resize(kLimit);
    dialog->listUnit()->resetPushed();
    dialog->addFiles({big});
    dialog->sendPushed();
    ASSERT_EQ(starters.starter().calls.size(), 1);
    const SendTest::StartCall& call = starters.starter().calls.first();
    EXPECT_EQ(call.mode, 2);
    EXPECT_EQ(call.devId, "dev-1");
    // An untouched comment box sends the default comment.
    EXPECT_EQ(call.comment, "Accept Now Or It Will Expire Soon!");
    // The loading label shows while the dialog waits for the sender to report the start.
    EXPECT_TRUE(dialog->loadingLabel()->isVisible());

    emit starters.starter().senders.first()->beginTrans();
    ASSERT_TRUE(closes());
    // Closing after beginTrans adds nothing to the one message from the refused attempt.
    EXPECT_EQ(messages.recorder().messages.size(), 1);
}

TEST_F(SendDialogCase, ThePushEndsWithTheSendersMessages)
{
    struct Case
    {
        const char* name;
        bool begin;
        bool end;
        QString error;
        QStringList shown;
    };
    const QList<Case> cases = {
        {"error", false, false, "Network Error", {"Network Error"}},
        {"end without begin", false, true, QString(), {"Unknown Error"}},
    };
    // Each case opens a fresh dialog and clears the recorder and senders, so counts and the first
    // sender belong to that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.recorder().messages.clear();
        starters.starter().senders.clear();
        open(new SendFileWidget(QStringLiteral("dev-1"), nullptr));
        dialog->addFiles({file("a.txt", 3)});
        dialog->sendPushed();
        ASSERT_EQ(starters.starter().senders.size(), 1);
        auto* sender = starters.starter().senders.first().data();
        // endTrans with no beginTrans before it shows a generic message, and an error shows its
        // own text; both close the dialog.
        if (c.end)
            emit sender->endTrans();
        else
            emit sender->error(c.error);
        ASSERT_TRUE(closes());
        QStringList shown;
        for (const auto& message : messages.recorder().messages)
            shown.append(message.text);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(SendDialogCase, TheCommentShowsWithFilesAndKeepsTo200Characters)
{
    open(new SendFileWidget(QStringLiteral("dev-1"), nullptr));
    EXPECT_FALSE(dialog->commentEdit()->isVisible());
    dialog->addFiles({file("a.txt", 3)});
    ASSERT_TRUE(dialog->commentEdit()->isVisible());
    EXPECT_EQ(dialog->commentEdit()->toPlainText(), dialog->defaultComment());
    // The default text does not count toward the limit.
    EXPECT_EQ(dialog->counterLabel()->text(), "0/200");

    QFocusEvent in(QEvent::FocusIn);
    // Focusing the box clears the default, so typing starts from empty.
    QCoreApplication::sendEvent(dialog->commentEdit(), &in);
    EXPECT_TRUE(dialog->commentEdit()->toPlainText().isEmpty());
    // 250 characters go in and only the first 200 remain.
    dialog->commentEdit()->insertPlainText(QString(250, 'c'));
    EXPECT_EQ(dialog->commentEdit()->toPlainText().size(), 200);
    EXPECT_EQ(dialog->counterLabel()->text(), "200/200");

    dialog->commentEdit()->clear();
    QFocusEvent out(QEvent::FocusOut);
    // Leaving the box empty brings back the default and resets the counter.
    QCoreApplication::sendEvent(dialog->commentEdit(), &out);
    EXPECT_EQ(dialog->commentEdit()->toPlainText(), dialog->defaultComment());
    EXPECT_EQ(dialog->counterLabel()->text(), "0/200");

    // Emptying the list hides the comment box and disables send again.
    dialog->listUnit()->resetPushed();
    EXPECT_FALSE(dialog->commentEdit()->isVisible());
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
}

TEST_F(SendDialogCase, ALongPasteIsCutToTheLimitInOneGo)
{
    open(new SendFileWidget(QStringLiteral("dev-1"), nullptr));
    dialog->addFiles({file("a.txt", 3)});
    ASSERT_TRUE(dialog->commentEdit()->isVisible());
    dialog->activateWindow();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(dialog));
    // A click gives the box focus, which clears the default as the focus-in event did above.
    QTest::mouseClick(dialog->commentEdit()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(dialog->commentEdit()->hasFocus());
    ASSERT_TRUE(dialog->commentEdit()->toPlainText().isEmpty());

    // The characters pasted last are the ones that go.
    QApplication::clipboard()->setText(QString(200, 'a') + QString(9800, 'b'));
    QSignalSpy changes(dialog->commentEdit(), SIGNAL(textChanged()));
    QTest::keyClick(dialog->commentEdit(), Qt::Key_V, Qt::ControlModifier);
    // 200 'a' followed by 9800 'b' make 10000 characters, and only the 200 'a' survive.
    EXPECT_EQ(dialog->commentEdit()->toPlainText(), QString(200, 'a'));
    EXPECT_EQ(dialog->counterLabel()->text(), "200/200");
    // The paste and its cut, nothing per character.
    EXPECT_LE(changes.count(), 2);

    // Typing at the full limit changes nothing.
    QTest::keyClick(dialog->commentEdit(), Qt::Key_X);
    EXPECT_EQ(dialog->commentEdit()->toPlainText(), QString(200, 'a'));
    EXPECT_EQ(dialog->counterLabel()->text(), "200/200");

    dialog->sendPushed();
    ASSERT_EQ(starters.starter().calls.size(), 1);
    // The sent comment is the cut text, not the default.
    EXPECT_EQ(starters.starter().calls.first().comment, QString(200, 'a'));
}

TEST_F(SendDialogCase, KeysAfterSendStartNoMorePushes)
{
    open(new SendFileWidget(QStringLiteral("dev-1"), nullptr));
    dialog->addFiles({file("a.txt", 3)});
    dialog->activateWindow();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(dialog));
    CustomButton* send = dialog->sendButton();
    QCursor::setPos(send->mapToGlobal(send->rect().center()));
    // The real click starts the send once and leaves the loading label up.
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(starters.starter().calls.size(), 1);
    EXPECT_TRUE(dialog->loadingLabel()->isVisible());

    // Whatever has the focus now, and then every control the keyboard can
    // reach in turn.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Space);
    QTest::keyClick(dialog, Qt::Key_Enter);
    // Eight Tab presses walk the focus chain, pressing Space and Return on whatever each one
    // reaches.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(),
                        Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
        QTest::keyClick(now, Qt::Key_Space);
        QTest::keyClick(now, Qt::Key_Return);
    }
    // Queued events are handled before the checks, so a delayed second send, chooser request or
    // message would be counted.
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(starters.starter().calls.size(), 1);
    EXPECT_TRUE(chooser.chooser().asked.isEmpty());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    // The dialog stays open through all those keys and closes once the sender reports beginTrans.
    emit starters.starter().senders.first()->beginTrans();
    ASSERT_TRUE(closes());
}

TEST_F(SendDialogCase, TheTransferMayBeginWhileTheFileDialogIsOpen)
{
    // The program's own file dialog.
    FileChooser::install(nullptr);
    open(new SendFileWidget(QStringLiteral("dev-1"), nullptr));
    dialog->addFiles({file("a.txt", 3)});
    bool began = false;
    // Fires every 10 ms, including inside the file dialog's modal loop, and starts the transfer
    // once, if that dialog is up and the send dialog still exists.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (files && !began && dialog) {
            began = true;
            dialog->beginTrans();
        }
    });
    poll.start(10);
    dialog->activateWindow();
    // Files, as a user reaches it: by its button.
    const QList<CustomButton*> buttons =
        dialog->listUnit()->findChildren<CustomButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    CustomButton* filesButton = buttons.first();
    QCursor::setPos(filesButton->mapToGlobal(filesButton->rect().center()));
    // The click returns only when the file dialog's modal loop ends; the checks require that
    // starting the transfer ends both it and the send dialog with no user input.
    QTest::mouseClick(filesButton, Qt::LeftButton);
    EXPECT_TRUE(began);
    ASSERT_TRUE(closes());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SendDialogCase, EscapeStaysAndCtrlWCloses)
{
    open(new SendFileWidget(SendFileWidget::SendByKey, nullptr));
    QSignalSpy closed(dialog.data(), SIGNAL(sigClose()));
    // Escape leaves the dialog open; Ctrl+W closes it and emits sigClose exactly once.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    dialog->activateWindow();
    QTest::keyClick(dialog, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(closes());
    EXPECT_EQ(closed.count(), 1);
}

} // namespace

namespace {

// Not a check: writes the dialogs as a user sees them when SEND_DIALOG_SHOTS
// names a folder.
TEST_F(SendDialogCase, RendersForALook)
{
    // Skipped unless the variable names a folder.
    const QString shots = qEnvironmentVariable("SEND_DIALOG_SHOTS");
    if (shots.isEmpty())
        GTEST_SKIP();
    // The program's own font, as it ships beside it.
    QApplication::setFont(QFont(QStringLiteral("Roboto")));
    open(new SendFileWidget(SendFileWidget::SendByKey, nullptr));
    // Each state is saved as a PNG in that folder: empty, listed, pushed to a device, and waiting
    // before and after a key.
    dialog->resize(300, 455);
    dialog->grab().save(shots + "/send_empty.png");
    QDir().mkpath(folder + "/Photos");
    dialog->addFiles({file("report.pdf", 123456), file("notes.txt", 2048), folder + "/Photos"});
    dialog->grab().save(shots + "/send_list.png");
    auto* push = new SendFileWidget(QStringLiteral("dev-1"), nullptr);
    push->show();
    push->addFiles({file("a.jpg", 5000)});
    push->grab().save(shots + "/send_push.png");
    delete push;
    auto* wait = new WaitRecverWidget(TransFileStateList(), nullptr);
    wait->show();
    wait->grab().save(shots + "/wait_loading.png");
    // A key and link are emitted through the last sender the starter recorded, and the waiting
    // dialog is grabbed again afterwards.
    emit starters.starter().senders.last()->sendKey("123456", "https://127.0.0.1/k/123456");
    wait->grab().save(shots + "/wait_key.png");
    delete wait;
}

} // namespace
