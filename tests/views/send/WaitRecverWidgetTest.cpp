/*
 * Exercises WaitRecverWidget against the fake starter and sender. Each WaitCase builds a dialog on
 * one file, which must already have made exactly one start call, and then drives it by emitting
 * the fake sender's signals. The tests check the key label, the QR picture, the countdown, the
 * ways the dialog closes and the cancel question. Shown messages are read from the recorder, whose
 * queued answers decide each question. Some tests speed up delays through the AppDelays divisor,
 * which TearDown resets. Two standalone tests cover the translation catalogues and a dialog built
 * without the scoped starter.
 */
#include "WaitRecverWidget.h"
#include "AppDelays.h"
#include "CustomButton.h"
#include "CustomClipBoardLabel.h"
#include "CustomLoadingLabel.h"
#include "QtWaits.h"
#include "SendTestSupport.h"
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

using Answer = WidgetTest::MessageRecorder::Answer;

TransFileStateList oneFile()
{
    TransFileStateList files;
    files.append(TransFileState("  0x1", "/tmp/a.txt", "a.txt", 3, 0, 0));
    return files;
}

// What zbarimg reads from the picture, given the quiet zone a printed code
// has around it.
QString decode(const QImage& code, const QString& folder)
{
    // Scales the code four times and pads it by 40 pixels on every side. A 60x60 picture becomes
    // 320x320, with the code spanning 40 to 279, so zbarimg sees a white border.
    QImage framed(code.width() * 4 + 80, code.height() * 4 + 80, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(QRect(40, 40, code.width() * 4, code.height() * 4), code);
    painter.end();
    const QString path = folder + "/qr.png";
    EXPECT_TRUE(framed.save(path));
    QProcess zbar;
    // --raw prints only the decoded payload and -q drops the summary, so the trimmed output equals
    // the encoded text.
    zbar.start("zbarimg", {"--raw", "-q", path});
    // If zbarimg is missing or hangs, this expectation fails and the function returns an empty
    // string.
    EXPECT_TRUE(zbar.waitForFinished(60000));
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

class WaitCase : public WidgetTest::WidgetCase
{
protected:
    void SetUp() override
    {
        WidgetCase::SetUp();
        dialog = new WaitRecverWidget(oneFile(), nullptr);
        dialog->show();
        // By the time the dialog is shown, exactly one start call must exist. Its sender is the
        // one that every test drives.
        ASSERT_EQ(starter().calls.size(), 1);
        sender = starter().senders.first();
    }
    void TearDown() override
    {
        // Tests where the dialog already deleted itself pass null here, and deleting null does
        // nothing.
        delete dialog.data();
        // Resets the divisor that some tests raise, so later tests run at normal speed.
        AppDelays::setDivisor(1);
        WidgetCase::TearDown();
    }
    SendTest::FakeStarter& starter() { return starters.starter(); }
    bool closes()
    {
        // The dialog deletes itself on closing, which the QPointer reports by going null.
        return ParceloraTest::qWaitFor([this] { return dialog.isNull(); });
    }

    WidgetTest::ScopedMessages messages;
    SendTest::ScopedStarter starters;
    QPointer<WaitRecverWidget> dialog;
    QPointer<SendTest::FakeSender> sender;
};

TEST_F(WaitCase, StartsASendByKeyOfItsFilesAndWaitsForTheKey)
{
    const SendTest::StartCall& call = starter().calls.first();
    EXPECT_EQ(call.mode, 0);
    EXPECT_EQ(SendTest::names(call.files), QStringList({"a.txt"}));
    EXPECT_TRUE(dialog->loadingLabel()->isVisible());
    EXPECT_FALSE(dialog->keyLabel()->isVisible());
    EXPECT_FALSE(dialog->countdownLabel()->isVisible());
    EXPECT_EQ(dialog->size(), QSize(300, 268));
}

TEST_F(WaitCase, TheKeyShowsInRedDigitsAndACLickCopiesIt)
{
    // Emitting on the fake reaches the dialog's recvKey slot through the connection FakeStarter
    // made.
    emit sender->sendKey("123456", QString());
    EXPECT_FALSE(dialog->loadingLabel()->isVisible());
    ASSERT_TRUE(dialog->keyLabel()->isVisible());
    // The six digits are shown as two groups of three split by a space. The clipboard gets them
    // without the space.
    EXPECT_EQ(dialog->keyLabel()->text(), "123 456");
    EXPECT_TRUE(dialog->countdownLabel()->isVisible());
    // No link, no picture.
    EXPECT_TRUE(dialog->qrLabel()->pixmap(Qt::ReturnByValue).isNull());

    const QImage shown = dialog->keyLabel()->grab().toImage();
    int red = 0;
    // Counts the pixels that WidgetTest::near matches to the key colour within 20. More than 100
    // such pixels means the digits are drawn in that colour.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red += WidgetTest::near(shown.pixelColor(x, y), QColor(0xff, 0x5d, 0x48), 20);
    EXPECT_GT(red, 100);

    QGuiApplication::clipboard()->clear();
    // Clicks the inner label, since that child is the one that takes the press.
    QTest::mouseClick(dialog->keyLabel()->label(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "123456");
}

TEST_F(WaitCase, TheQrCodeIsDrawnHereAndReadsAsTheKeysLink)
{
    // The query with & checks that the whole link, not just its path, ends up in the code.
    const QString link = "https://127.0.0.1/k/123456?x=a&y=b";
    emit sender->sendKey("123456", link);
    const QPixmap picture = dialog->qrLabel()->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(60, 60));
    const QString folder =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("qr"));
    EXPECT_EQ(decode(picture.toImage(), folder), link);
}

TEST_F(WaitCase, TheCountdownRunsFromTenMinutesToZeroAndTheDialogStays)
{
    emit sender->sendKey("123456", QString());
    // A fresh key starts at 600 seconds, shown as 10:00. One timeoutRemain call takes off one
    // second, which gives 09:59.
    EXPECT_EQ(dialog->remainingSeconds(), 600);
    EXPECT_TRUE(dialog->countdownLabel()->text().contains(">10:00<"));
    dialog->timeoutRemain();
    EXPECT_TRUE(dialog->countdownLabel()->text().contains(">09:59<"));
    EXPECT_TRUE(dialog->countdownLabel()->text().contains("Please Let The Receiver Know"));

    // With the divisor at 1000, the ticks come fast enough to reach zero within the 60-second
    // wait. The second key restarts the countdown from 600.
    AppDelays::setDivisor(1000);
    emit sender->sendKey("123456", QString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isCountdownRunning(); }, 60000));
    EXPECT_EQ(dialog->remainingSeconds(), 0);
    EXPECT_TRUE(dialog->countdownLabel()->text().contains(">00:00<"));
    // Reaching zero stops the timer but leaves the dialog open.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(WaitCase, ASecondKeyRestartsTheOneCountdown)
{
    AppDelays::setDivisor(1000);
    emit sender->sendKey("111111", QString());
    // Waits until more than ten seconds have ticked off before the second key arrives.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog->remainingSeconds() < 590; }, 60000));
    emit sender->sendKey("222222", QString());
    EXPECT_EQ(dialog->remainingSeconds(), 600);
    EXPECT_EQ(dialog->keyLabel()->text(), "222 222");

    // Each tick after the new key takes one second off, not two.
    auto* timer = dialog->findChild<QTimer*>();
    // Relies on the countdown timer being the QTimer child that findChild returns.
    ASSERT_TRUE(timer);
    QList<int> seen;
    // This handler is connected after the dialog's own one, so each value recorded already has
    // that tick's second taken off: 599, 598 and so on. A second running timer would take off two
    // per tick and fail the check.
    QObject::connect(timer, &QTimer::timeout, dialog,
                     [&seen, this] { seen.append(dialog->remainingSeconds()); });
    ASSERT_TRUE(QTest::qWaitFor([&seen] { return seen.size() >= 5; }, 60000));
    for (int i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], 600 - (i + 1));
}

TEST_F(WaitCase, ClosesSilentlyWhenTheReceiverJoins)
{
    emit sender->sendKey("123456", QString());
    // beginTrans means a receiver joined. The dialog closes with no message and no cancel.
    emit sender->beginTrans();
    ASSERT_TRUE(closes());
    // Signals after closing must stay silent. The fake outlives the dialog because the starter
    // owns it.
    emit sender->endTrans();
    emit sender->error("late");
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    EXPECT_EQ(sender->cancels, 0);
}

TEST_F(WaitCase, AnErrorIsShownOnceAndCloses)
{
    emit sender->error("Network Error");
    ASSERT_TRUE(closes());
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages[0].text, "Network Error");
    EXPECT_EQ(sender->cancels, 0);
}

TEST_F(WaitCase, AnEndWithoutBeginIsAnUnknownError)
{
    emit sender->endTrans();
    ASSERT_TRUE(closes());
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages[0].text, "unknown Error");
}

TEST_F(WaitCase, EscapeAndCloseAskBeforeCancelling)
{
    auto& recorder = messages.recorder();
    // One No for each question: Escape and close() each ask once, and both refusals keep the
    // dialog open.
    recorder.answers = {Answer::No, Answer::No};
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(recorder.messages.size(), 2);
    EXPECT_EQ(recorder.messages[0].text, "Do You Want To Stop The File Transfer?");
    EXPECT_EQ(recorder.messages[0].type, 0);
    EXPECT_EQ(sender->cancels, 0);

    recorder.answers = {Answer::Yes};
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(closes());
    EXPECT_EQ(sender->cancels, 1);
    // The confirmed question cancels the send once, with force set to true.
    EXPECT_TRUE(sender->lastForce);
    // The sender's own end of the canceled send shows nothing.
    emit sender->error("Canceled");
    // The count stays at three: two refusals and the accepted question. The later "Canceled" error
    // adds nothing.
    EXPECT_EQ(recorder.messages.size(), 3);
}

TEST_F(WaitCase, ShareLinkOpensTheShareDialogInItsPlaceAndStopsTheKeyWithoutAQuestion)
{
    struct Opened
    {
        QStringList names;
        QPoint topLeft;
    };
    QList<Opened> opened;
    // The opener stands in for the share dialog. It receives the files and the dialog's global
    // top-left corner.
    WaitRecverWidget::setShareLinkOpener(
        [&opened](const TransFileStateList& files, const QPoint& topLeft) {
            opened.append({SendTest::names(files), topLeft});
        });
    emit sender->sendKey("123456", QString());
    dialog->move(210, 140);
    // Taken after the move, so it matches where the share dialog must appear.
    const QPoint corner = dialog->mapToGlobal(QPoint(0, 0));
    CustomButton* button = dialog->shareButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // The strip under the lower line, across the whole width.
    EXPECT_EQ(button->geometry(), QRect(0, dialog->height() - 48, dialog->width(), 48));

    // A real click: the button checks that the pointer is still over it.
    const QPoint centre = button->rect().center();
    QCursor::setPos(button->mapToGlobal(centre));
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    // Cleared right after the click, so the static opener no longer holds a lambda that captures
    // this test's local list.
    WaitRecverWidget::setShareLinkOpener(nullptr);

    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].names, QStringList({"a.txt"}));
    EXPECT_EQ(opened[0].topLeft, corner);
    // Share stops the send by key without a question: there is one forced cancel and no recorded
    // message.
    EXPECT_EQ(sender->cancels, 1);
    EXPECT_TRUE(sender->lastForce);
    // The sender's own end of the stopped send shows nothing either.
    emit sender->error("Canceled");
    ASSERT_TRUE(closes());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
}

TEST_F(WaitCase, WithoutAShareDialogShareLinkLeavesTheSendByKeyRunning)
{
    // With no share opener installed, share must leave both the dialog and the sender untouched.
    dialog->shareButton()->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(sender->cancels, 0);
}

TEST(WaitTranslations, TheCountdownLineIsTranslated)
{
    WidgetTest::loadResources();
    const struct
    {
        const char* catalogue;
        const char* expected;
        const char* share;
    } cases[] = {
        {":/resource/lang/lang_ko.qm", "받는 사람에게 6자리 키를 알려 주세요.", "링크 공유"},
        {":/resource/lang/lang_ja.qm", "受信者に6桁のキーを伝えてください。", "リンク共有"},
    };
    for (const auto& c : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(c.catalogue))) << c.catalogue;
        // Installed only around the countdownText call. The Share Link check asks the translator
        // directly, so it needs no installation.
        QCoreApplication::installTranslator(&translator);
        // Nine minutes and five seconds must render zero-padded as 09:05.
        const QString text = WaitRecverWidget::countdownText(9, 5);
        QCoreApplication::removeTranslator(&translator);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.catalogue;
        EXPECT_TRUE(text.contains(">09:05<")) << c.catalogue;
        EXPECT_EQ(translator.translate("WaitRecverWidget", "Share Link"),
                  QString::fromUtf8(c.share))
            << c.catalogue;
    }
}

TEST(WaitWithoutSender, TheDialogStillCloses)
{
    WidgetTest::loadResources();
    // No ScopedStarter is installed here, so the dialog has no fake sender, yet closing must still
    // delete it.
    QPointer<WaitRecverWidget> dialog = new WaitRecverWidget(oneFile(), nullptr);
    dialog->show();
    dialog->close();
    EXPECT_TRUE(ParceloraTest::qWaitFor([&dialog] { return dialog.isNull(); }));
    // A plain TEST has no WidgetCase, so it loads the resources and clears the singletons itself.
    WidgetTest::deleteSingletons();
}

} // namespace
