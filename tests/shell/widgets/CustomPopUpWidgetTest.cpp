/*
 * Tests CustomPopUpWidget, a modal message dialog with a Yes/No question form and a one-button
 * notice form. Buttons are found by walking the dialog's QPushButton children and matching
 * captions, so the cases expect the exact captions Yes, No and Close unless a translator is
 * installed. runModal drives a dialog through its own exec loop, and FakeMainWindow is registered
 * as the main window in one case. The cases cover button layout, answers, text handling,
 * parenting, an installed presenter, painting and translations.
 */
#include "CustomPopUpWidget.h"
#include "MainWindowLink.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>

using WidgetTest::WidgetCase;

namespace {

QList<QPushButton*> buttonsOf(const CustomPopUpWidget& dialog)
{
    // findChildren searches recursively, so buttons held by inner widgets are included.
    return dialog.findChildren<QPushButton*>();
}

// Returns the first button whose caption matches exactly, or null when none does.
QPushButton* button(const CustomPopUpWidget& dialog, const QString& caption)
{
    for (QPushButton* candidate : buttonsOf(dialog)) {
        if (candidate->text() == caption)
            return candidate;
    }
    return nullptr;
}

// Runs the dialog modally, as callers do, and acts on it from inside its loop.
bool runModal(CustomPopUpWidget& dialog, const std::function<void()>& action)
{
    // A zero-delay single shot fires only after exec() has started its event loop, so the action
    // runs inside the modal loop; with the dialog as context, the call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, action);
    dialog.exec();
    // Read after exec returns, so the value reflects how the loop was ended.
    return dialog.isAccepted();
}

class FakeMainWindow : public MainWindowLink
{
public:
    // The embedded widget becomes the parent of dialogs built while this window is installed; the
    // other overrides do nothing.
    QWidget* window() override { return &widget; }
    void showAndActivate() override {}
    void stopAllAndClose() override {}
    QWidget widget;
};

} // namespace

using CustomPopUpWidgetTest = WidgetCase;

TEST_F(CustomPopUpWidgetTest, AQuestionHasYesAtTheLeftAndNoAtTheRight)
{
    CustomPopUpWidget dialog(QStringLiteral("Delete?"), CustomPopUpWidget::Question);
    dialog.show();
    ASSERT_EQ(buttonsOf(dialog).size(), 2);
    QPushButton* yes = button(dialog, QStringLiteral("Yes"));
    QPushButton* no = button(dialog, QStringLiteral("No"));
    ASSERT_TRUE(yes && no);
    // Yes must end before No begins, and each must sit in its own half of the dialog.
    EXPECT_LT(yes->geometry().right(), no->geometry().left());
    EXPECT_LT(yes->geometry().center().x(), dialog.width() / 2);
    EXPECT_GT(no->geometry().center().x(), dialog.width() / 2);
    // No answer has been given yet, so a freshly shown question is not accepted.
    EXPECT_FALSE(dialog.isAccepted());
}

TEST_F(CustomPopUpWidgetTest, EveryOtherTypeIsANoticeWithCloseAtTheRight)
{
    // Types 1, 2 and -1 all produce the notice form: one Close button in the right half.
    for (int type : {1, 2, -1}) {
        CustomPopUpWidget dialog(QStringLiteral("Done"), type);
        dialog.show();
        ASSERT_EQ(buttonsOf(dialog).size(), 1) << type;
        QPushButton* close = button(dialog, QStringLiteral("Close"));
        ASSERT_TRUE(close) << type;
        EXPECT_GT(close->geometry().center().x(), dialog.width() / 2) << type;
    }
}

TEST_F(CustomPopUpWidgetTest, AnswersOfTheModalDialog)
{
    struct Case
    {
        const char* name;
        int type;
        std::function<void(CustomPopUpWidget&)> act;
        bool accepted;
    };
    // click and key build the per-case actions; click looks its button up only when the action
    // runs inside the live dialog.
    const auto click = [](const char* caption) {
        return [caption](CustomPopUpWidget& d) {
            QTest::mouseClick(button(d, QLatin1String(caption)), Qt::LeftButton);
        };
    };
    const auto key = [](Qt::Key k) {
        return [k](CustomPopUpWidget& d) { QTest::keyClick(&d, k); };
    };
    // Escape answers no on a question but still accepts a notice. Return and Enter accept, and
    // closing or rejecting from code leaves the dialog unaccepted, even for a notice.
    const Case cases[] = {
        {"yes", 0, click("Yes"), true},
        {"no", 0, click("No"), false},
        {"close", 1, click("Close"), true},
        {"escape on a question", 0, key(Qt::Key_Escape), false},
        {"escape on a notice", 1, key(Qt::Key_Escape), true},
        {"return on a question", 0, key(Qt::Key_Return), true},
        {"enter on a question", 0, key(Qt::Key_Enter), true},
        {"return on a notice", 1, key(Qt::Key_Return), true},
        {"closed some other way", 0, [](CustomPopUpWidget& d) { d.close(); }, false},
        {"notice closed some other way", 1, [](CustomPopUpWidget& d) { d.reject(); }, false},
    };
    for (const Case& c : cases) {
        CustomPopUpWidget dialog(QStringLiteral("Message"), c.type);
        EXPECT_EQ(runModal(dialog, [&] { c.act(dialog); }), c.accepted) << c.name;
        // Each way out must also hide the dialog.
        EXPECT_FALSE(dialog.isVisible()) << c.name;
    }
}

// The same dialog object runs three times. The close() in the second run gives no answer, so the
// Yes from the first run still reads as accepted; only the explicit No in the third run changes
// it.
TEST_F(CustomPopUpWidgetTest, ASecondRunKeepsTheFirstAnswerUntilAnsweredAgain)
{
    CustomPopUpWidget dialog(QStringLiteral("Again?"), CustomPopUpWidget::Question);
    EXPECT_TRUE(runModal(dialog, [&] { dialog.yesPushed(); }));
    EXPECT_TRUE(runModal(dialog, [&] { dialog.close(); }));
    EXPECT_FALSE(runModal(dialog, [&] { dialog.noPushed(); }));
}

TEST_F(CustomPopUpWidgetTest, ALongMessageWrapsAndTheDialogGrowsOnlyInHeight)
{
    CustomPopUpWidget shortOne(QStringLiteral("짧은 글"), CustomPopUpWidget::Notice);
    const QString longText = QString::fromUtf8(
        "받는 사람이 파일을 다시 올리도록 요청하세요. 업로드가 끝나지 않았습니다. "
        "相手にもう一度アップロードするよう依頼してください。アップロードが完了していません。");
    CustomPopUpWidget longOne(longText, CustomPopUpWidget::Notice);
    shortOne.show();
    longOne.show();
    // Both dialogs are expected at a fixed width of 300 px, so the longer text can only add
    // height.
    EXPECT_EQ(shortOne.width(), 300);
    EXPECT_EQ(longOne.width(), 300);
    EXPECT_GT(longOne.height(), shortOne.height());
    // The label is found by its object name; it must wrap, fill the 300 px width and keep the text
    // unchanged.
    auto* label = longOne.findChild<QLabel*>(QStringLiteral("messageLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->width(), 300);
    EXPECT_EQ(label->text(), longText);
}

TEST_F(CustomPopUpWidgetTest, TheMessageIsPlainText)
{
    // Tags and an entity are included so any rich-text handling would change the label; the stored
    // text must match character for character.
    const QString text = QStringLiteral("<b>Peer</b> <a href=\"x\">sent</a> &amp; left");
    CustomPopUpWidget dialog(text, CustomPopUpWidget::Notice);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("messageLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
}

TEST_F(CustomPopUpWidgetTest, ItOpensOverTheRegisteredMainWindow)
{
    {
        // Built before any main window is installed, so it has no parent.
        CustomPopUpWidget orphan(QStringLiteral("x"), 1);
        EXPECT_EQ(orphan.parentWidget(), nullptr);
    }
    FakeMainWindow main;
    // install is static; install(nullptr) at the end clears it before main goes out of scope, so
    // later cases do not pick up a destroyed window as parent.
    MainWindowLink::install(&main);
    CustomPopUpWidget dialog(QStringLiteral("x"), 1);
    EXPECT_EQ(dialog.parentWidget(), &main.widget);
    EXPECT_TRUE(dialog.isModal());
    // CustomizeWindowHint is checked as one flag bit among the dialog's window flags.
    EXPECT_TRUE(dialog.windowFlags() & Qt::CustomizeWindowHint);
    MainWindowLink::install(nullptr);
}

TEST_F(CustomPopUpWidgetTest, AnInstalledPresenterAnswersInsteadOfTheUser)
{
    WidgetTest::ScopedMessages messages;
    // The answers are consumed in order, one per exec: Yes for the first question and Escape for
    // the second.
    messages.recorder().answers = {WidgetTest::MessageRecorder::Yes,
                                   WidgetTest::MessageRecorder::Escape};
    CustomPopUpWidget first(QStringLiteral("Stop the transfer?"), CustomPopUpWidget::Question);
    // exec() returns without any user input because the recorder answers, and it records each
    // message's text and type.
    first.exec();
    EXPECT_TRUE(first.isAccepted());
    CustomPopUpWidget second(QStringLiteral("Stop again?"), CustomPopUpWidget::Question);
    second.exec();
    EXPECT_FALSE(second.isAccepted());
    CustomPopUpWidget notice(QStringLiteral("Network Error"), CustomPopUpWidget::Notice);
    notice.exec();
    EXPECT_TRUE(notice.isAccepted());

    // Three recorded messages show that every exec went through the recorder, with the question
    // recorded as type 0 and the notice as type 1.
    const auto& asked = messages.recorder().messages;
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].text, QStringLiteral("Stop the transfer?"));
    EXPECT_EQ(asked[0].type, 0);
    EXPECT_EQ(asked[2].text, QStringLiteral("Network Error"));
    EXPECT_EQ(asked[2].type, 1);
}

TEST_F(CustomPopUpWidgetTest, ItPaintsWhiteUnderTheTitleStripWithItsLogo)
{
    CustomPopUpWidget dialog(QStringLiteral("Look"), CustomPopUpWidget::Question);
    dialog.show();
    // Every sampled point is a fixed offset in the grab, so any change to the strip's height, the
    // logo's position or the rule's row must be matched here.
    const QImage image = dialog.grab().toImage();
    // Beside the message, below the strip.
    EXPECT_EQ(image.pixelColor(dialog.width() - 3, 45), QColor(Qt::white));
    // The logo's mark sits 10 px in; the strip ends in a light rule.
    EXPECT_TRUE(WidgetTest::near(image.pixelColor(12, 15), QColor(255, 93, 72)));
    EXPECT_EQ(image.pixelColor(dialog.width() / 2, 36), QColor(231, 231, 231));
}

TEST_F(CustomPopUpWidgetTest, TheButtonsSpeakKoreanAndJapanese)
{
    struct Case
    {
        const char* catalogue;
        const char* yes;
        const char* no;
        const char* close;
    };
    const Case cases[] = {
        {":/resource/lang/lang_ko.qm", "예", "아니요", "닫기"},
        {":/resource/lang/lang_ja.qm", "はい", "いいえ", "閉じる"},
    };
    for (const Case& c : cases) {
        // Each catalogue is installed before the dialogs are built, so their captions come from
        // it; removing it afterwards leaves later cases with the untranslated captions.
        QTranslator translator;
        ASSERT_TRUE(translator.load(QLatin1String(c.catalogue))) << c.catalogue;
        QApplication::installTranslator(&translator);
        CustomPopUpWidget question(QStringLiteral("?"), 0);
        CustomPopUpWidget notice(QStringLiteral("!"), 1);
        // Each translated caption must belong to an existing button; a wrong translation makes
        // button() return null.
        EXPECT_TRUE(button(question, QString::fromUtf8(c.yes))) << c.catalogue;
        EXPECT_TRUE(button(question, QString::fromUtf8(c.no))) << c.catalogue;
        EXPECT_TRUE(button(notice, QString::fromUtf8(c.close))) << c.catalogue;
        QApplication::removeTranslator(&translator);
    }
}
