/*
 * Drives the singleton LoginPopUpWidget through its fields, keys and buttons against the service
 * double. SetUp resets, shows and activates the dialog so that key clicks reach it. The fill,
 * submit and settled helpers type the fields, press Return in the password field, and wait for the
 * fields to come back enabled. Cases cover the field checks that run before any request, log-in
 * with and without remembering, registration and its refusals, deleting the dialog while a
 * registration is awaited, and the focus order and links.
 */
#include "LoginPopUpWidget.h"
#include "AccountDialogFixture.h"
#include "CustomButton.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "QtWaits.h"
#include "TaskManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

// The log-in and registration dialog as the user drives it, against the
// service double.

namespace {

using namespace AccountTest;

class LoginPopUpWidgetTest : public AccountDialogFixture
{
public:
    void SetUp() override
    {
        AccountDialogFixture::SetUp();
        dialog = LoginPopUpWidget::instance();
        // reset brings the fields to their opening state, with the address taken from the last
        // user name, which the fixture cleared.
        dialog->reset();
        dialog->show();
        dialog->activateWindow();
        // Key clicks go to the active window, so the case waits until the dialog is that window.
        ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(dialog));
    }

    // Children are found by their objectName.
    template <class T> T* child(const char* name) { return dialog->findChild<T*>(name); }
    QLineEdit* userName() { return child<QLineEdit>("userName"); }
    QLineEdit* password() { return child<QLineEdit>("password"); }

    void fill(const QString& user, const QString& pass)
    {
        userName()->setText(user);
        password()->setText(pass);
    }
    void submit() { QTest::keyClick(password(), Qt::Key_Return); }
    // Waits until the dialog is usable again (the outcome arrived).
    bool settled()
    {
        // The fields are disabled while a request is out and enabled again once its outcome
        // arrives, as the first case shows.
        return waitFor([&] { return userName()->isEnabled(); });
    }

    LoginPopUpWidget* dialog = nullptr;
};

TEST_F(LoginPopUpWidgetTest, FieldChecksComeBeforeAnyRequest)
{
    struct Case
    {
        const char* user;
        const char* pass;
        const char* error;
    };
    // The address is checked before the password, so an empty address with a too-short password
    // reports the address. Seven characters are one short of the eight required.
    for (const Case& c :
         {Case{"", "long-enough", "Enter A Valid Email Format"},
          Case{"no-at-sign", "long-enough", "Enter A Valid Email Format"},
          Case{"", "short", "Enter A Valid Email Format"},
          Case{"ann@example.com", "1234567", "Password Is At Least 8 Characters"}}) {
        SCOPED_TRACE(c.user);
        fill(c.user, c.pass);
        submit();
        EXPECT_EQ(dialog->errorText(), c.error);
        EXPECT_TRUE(userName()->isEnabled());
    }
    // No task was queued, so none of these attempts reached the service.
    EXPECT_EQ(TaskManager::instance()->taskCount(), 0);
    // Any edit clears the line.
    QTest::keyClick(userName(), Qt::Key_A);
    EXPECT_EQ(dialog->errorText(), "");

    // One letter and the at sign pass the checks; the service refuses.
    fill("a@", "12345678");
    submit();
    // The fields are disabled as soon as the request is sent.
    EXPECT_FALSE(userName()->isEnabled());
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialog->errorText(), "Incorrect Email Or Password");
}

TEST_F(LoginPopUpWidgetTest, RememberedLogInStoresTheAccount)
{
    fill(Ann, AnnPassword);
    submit();
    // With remember left checked, a successful log-in closes the dialog and stores the address,
    // the password and the last name.
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    EXPECT_TRUE(LogInOutManager::instance()->isLogIn());
    GlobalConfig* config = GlobalConfig::instance();
    EXPECT_EQ(config->getUserId(), Ann);
    EXPECT_EQ(config->getUserPassword(), AnnPassword);
    EXPECT_EQ(config->getLastUserPutName(), Ann);

    // The next opening offers the address again.
    dialog->reset();
    EXPECT_EQ(userName()->text(), Ann);
    EXPECT_EQ(password()->text(), "");
}

TEST_F(LoginPopUpWidgetTest, ALogInNotRememberedLeavesNoPasswordOnDisk)
{
    // An account remembered earlier is not kept for the automatic log-in.
    GlobalConfig::instance()->setUserId("old@example.com");
    GlobalConfig::instance()->setUserPassword("old-secret-1");
    // Unchecking remember must also clear the account stored earlier, not just skip storing Ann.
    child<QCheckBox>("remember")->setChecked(false);
    fill(Ann, AnnPassword);
    submit();
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    EXPECT_TRUE(LogInOutManager::instance()->isLogIn());
    GlobalConfig* config = GlobalConfig::instance();
    EXPECT_EQ(config->getUserPassword(), "");
    EXPECT_FALSE(config->hasUserAccount());
    EXPECT_EQ(config->getLastUserPutName(), "");
    // The settings reach the file through the event loop.
    EXPECT_TRUE(waitFor([&] { return configText().find("USERPASSWORD") == std::string::npos; }))
        << configText();
    // The user id is gone from the file as well; the wait above ensured the file had been
    // rewritten.
    EXPECT_EQ(configText().find("USERID"), std::string::npos);
}

TEST_F(LoginPopUpWidgetTest, RefusedLogInKeepsTheStoredAccount)
{
    GlobalConfig::instance()->setUserId("old@example.com");
    GlobalConfig::instance()->setUserPassword("old-secret-1");
    fill(Ann, "wrong-password");
    // Clicking the button submits just as Return does.
    child<CustomButton>("login")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialog->errorText(), "Incorrect Email Or Password");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(GlobalConfig::instance()->getUserId(), "old@example.com");
    EXPECT_EQ(GlobalConfig::instance()->getUserPassword(), "old-secret-1");
}

TEST_F(LoginPopUpWidgetTest, SignUpCreatesTheAccountAndLogsIn)
{
    // Sign-up mode swaps the log-in button for the sign-up button and hides the remember box.
    child<CustomButton>("modeSignUp")->click();
    ASSERT_EQ(dialog->mode(), LoginPopUpWidget::Mode::SignUp);
    EXPECT_TRUE(child<CustomButton>("signUp")->isVisibleTo(dialog));
    EXPECT_FALSE(child<CustomButton>("login")->isVisibleTo(dialog));
    EXPECT_FALSE(child<QCheckBox>("remember")->isVisibleTo(dialog));

    fill("new@example.com", "new-secret-1");
    submit();
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    // The double now holds the new user, and the new account is logged in and stored even though
    // no remember box was shown.
    EXPECT_TRUE(service->state()["users"].isMember("new@example.com"));
    EXPECT_TRUE(LogInOutManager::instance()->isLogIn());
    EXPECT_EQ(LogInOutManager::instance()->userId(), "new@example.com");
    EXPECT_EQ(GlobalConfig::instance()->getUserId(), "new@example.com");
}

TEST_F(LoginPopUpWidgetTest, EachRegistrationRefusalShowsItsText)
{
    struct Case
    {
        const char* user;
        const char* scriptedError; // nullptr: the double's own check
        const char* text;
    };
    // Each refusal keeps the dialog open and usable. The last case scripts the error code the
    // double returns, and the dialog maps it to the password text.
    for (const Case& c :
         {Case{"ann@example.com", nullptr, "Your Email Already Exists"},
          Case{"ANN@example.com", nullptr, "Invalid User Name"},
          Case{"a@b", nullptr, "Enter A Valid Email Format"},
          Case{"fresh@example.com", "invalid_password", "Password Is At Least 8 Characters"}}) {
        SCOPED_TRACE(c.user);
        if (c.scriptedError) {
            Json::Value answer(Json::objectValue);
            answer["body"]["error"] = c.scriptedError;
            Json::Value responses(Json::arrayValue);
            responses.append(answer);
            service->script("/api/v1/user/register", responses);
        }
        // modeSignPushed puts the dialog back in sign-up mode before each round.
        dialog->modeSignPushed();
        fill(c.user, "new-secret-1");
        submit();
        // No wait is needed, because submit returns only after the registration's outcome, which
        // it awaits in its own event loop.
        EXPECT_EQ(dialog->errorText(), c.text);
        EXPECT_TRUE(userName()->isEnabled());
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_FALSE(GlobalConfig::instance()->hasUserAccount());
}

TEST_F(LoginPopUpWidgetTest, ARegistrationWithoutAnswerEndsWithItsText)
{
    Json::Value drop(Json::objectValue);
    drop["drop"] = true;
    Json::Value responses(Json::arrayValue);
    responses.append(drop);
    // The registration request is dropped without an answer.
    service->script("/api/v1/user/register", responses, "", true);
    dialog->modeSignPushed();
    fill("new@example.com", "new-secret-1");
    submit();
    // A registration that gets no answer shows the same text as an invalid name.
    EXPECT_EQ(dialog->errorText(), "Invalid User Name");
    EXPECT_TRUE(userName()->isEnabled());
}

TEST_F(LoginPopUpWidgetTest, TheDialogMayGoWhileTheRegistrationIsAwaited)
{
    dialog->modeSignPushed();
    fill("new@example.com", "new-secret-1");
    // Runs in the wait's event loop, before the registration's answer.
    QMetaObject::invokeMethod(
        qApp, [] { LoginPopUpWidget::deleteInstance(); }, Qt::QueuedConnection);
    // The QPointer turns null when the dialog is deleted, so the case can see the deletion without
    // touching freed memory.
    QPointer<LoginPopUpWidget> watched(dialog);
    dialog->signPushed();
    // signPushed returned after its own object was deleted. The account was still registered, but
    // no log-in followed.
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(service->state()["users"].isMember("new@example.com"));
    EXPECT_FALSE(LogInOutManager::instance()->isLogIn());
}

TEST_F(LoginPopUpWidgetTest, KeysAndLinks)
{
    // Tab and Return in the address move on to the password.
    userName()->setFocus();
    QTest::keyClick(userName(), Qt::Key_Tab);
    EXPECT_TRUE(password()->hasFocus());
    QTest::keyClick(password(), Qt::Key_Tab);
    EXPECT_TRUE(child<CustomButton>("login")->hasFocus());

    child<CustomButton>("forgot")->click();
    // launcher.opened lists the addresses the dialog asked to open, in order.
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_EQ(launcher.opened().at(0).path(), "/web/user/password/reset");
    dialog->clickPrivacy();
    ASSERT_EQ(launcher.opened().size(), 2);
    EXPECT_EQ(launcher.opened().at(1).path(), "/terms");

    QTest::keyClick(dialog, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
