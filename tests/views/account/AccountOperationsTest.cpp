/*
 * Drives ChangePasswordTaskWidget, DeleteUserWidget and LogoutWidget against the service double;
 * each case starts from AccountDialogFixture with Ann registered and no stored account. Outcomes
 * are read from the double's state and recorded requests, from LogInOutManager and from
 * GlobalConfig, and asynchronous ones are awaited with waitFor. Some cases script the double to
 * drop a request or answer with an error status. A last case, without a fixture, checks that the
 * translation catalogues carry the account dialogs' texts.
 */
#include "AccountDialogFixture.h"
#include "ChangePasswordTaskWidget.h"
#include "CustomButton.h"
#include "DeleteUserWidget.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "LoginPopUpWidget.h"
#include "LogoutWidget.h"
#include "QtWaits.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

// The password change, the account deletion and the account menu, against
// the service double.

namespace {

using namespace AccountTest;

class AccountOperationsTest : public AccountDialogFixture
{
public:
    // Logs Ann in as the dialog does, with the account remembered.
    void logInRemembered()
    {
        // Writes the three settings a remembered log-in leaves behind, so the cases can check that
        // deletion or log-out removes them.
        GlobalConfig::instance()->setUserId(Ann);
        GlobalConfig::instance()->setUserPassword(AnnPassword);
        GlobalConfig::instance()->setLastUserPutName(Ann);
        logInAnn();
    }
};

TEST_F(AccountOperationsTest, ChangedPasswordWorksForTheNextLogIn)
{
    logInAnn();
    ChangePasswordTaskWidget change;
    // The change returns its outcome, and the later log-ins depend on it having succeeded.
    ASSERT_TRUE(change.changePassword("changed-secret"));

    // The first argument of each sendLogState emission is the success flag that the checks below
    // read.
    QSignalSpy states(LogInOutManager::instance(), &LogInOutManager::sendLogState);
    LogInOutManager::instance()->logOut();
    // Waits for the log-out to report its state before the next log-in starts.
    ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); }));

    // The old password is refused, the new one works.
    states.clear();
    LogInOutManager::instance()->logIn(Ann, AnnPassword);
    ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); }));
    EXPECT_FALSE(states.at(0).at(0).toBool());
    states.clear();
    LogInOutManager::instance()->logIn(Ann, "changed-secret");
    ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); }));
    EXPECT_TRUE(states.at(0).at(0).toBool());
}

TEST_F(AccountOperationsTest, APasswordChangeWithoutAUserFails)
{
    ChangePasswordTaskWidget change;
    // With no one logged in, the change returns false.
    EXPECT_FALSE(change.changePassword("changed-secret"));
}

TEST_F(AccountOperationsTest, DeletionNeedsTheExactPassword)
{
    logInRemembered();
    DeleteUserWidget dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(&dialog));
    auto* password = dialog.findChild<QLineEdit*>("password");
    auto* confirm = dialog.findChild<CustomButton*>("confirm");
    // Confirm stays disabled while the password field is empty. One letter enables it, and
    // deleting that letter disables it again.
    EXPECT_FALSE(confirm->isEnabled());
    QTest::keyClick(password, Qt::Key_A);
    EXPECT_TRUE(confirm->isEnabled());
    QTest::keyClick(password, Qt::Key_Backspace);
    EXPECT_FALSE(confirm->isEnabled());

    // Differs in letter case only.
    password->setText(AnnPassword.toUpper());
    confirm->click();
    // The comparison is case-sensitive and the refusal happens in the dialog; no unregister
    // request reaches the double.
    EXPECT_EQ(dialog.errorText(), "Input Incorrect Password");
    QTest::keyClick(password, Qt::Key_A);
    // Any edit clears the error line.
    EXPECT_EQ(dialog.errorText(), "");
    EXPECT_TRUE(service->requests("/api/v1/user/unregister").empty());

    // Escape does not close it; Ctrl+W does.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AccountOperationsTest, DeletionLogsOutAndForgetsTheAccount)
{
    logInRemembered();
    // Creating the log-in dialog first lets the case check that deletion also clears its address
    // field.
    LoginPopUpWidget::instance();
    DeleteUserWidget dialog(nullptr);
    dialog.show();
    dialog.findChild<QLineEdit*>("password")->setText(AnnPassword);
    dialog.findChild<CustomButton*>("confirm")->click();
    // If the wait fails, the message shows the dialog's error text.
    ASSERT_TRUE(waitFor([&] { return !dialog.isVisible(); })) << dialog.errorText().toStdString();

    // The double's state no longer lists Ann.
    EXPECT_FALSE(service->state()["users"].isMember(Ann.toStdString()));
    EXPECT_FALSE(LogInOutManager::instance()->isLogIn());
    GlobalConfig* config = GlobalConfig::instance();
    EXPECT_FALSE(config->hasUserAccount());
    EXPECT_EQ(config->getLastUserPutName(), "");
    EXPECT_EQ(LoginPopUpWidget::instance()->findChild<QLineEdit*>("userName")->text(), "");

    // The account's tokens stop working: a user request now fails.
    ChangePasswordTaskWidget change;
    EXPECT_FALSE(change.changePassword("changed-secret"));
}

TEST_F(AccountOperationsTest, DeletionOfflineShowsNetworkError)
{
    logInRemembered();
    Json::Value drop(Json::objectValue);
    drop["drop"] = true;
    Json::Value responses(Json::arrayValue);
    responses.append(drop);
    // The scripted response makes the double drop the unregister request instead of answering it.
    service->script("/api/v1/user/unregister", responses, "", true);
    DeleteUserWidget dialog(nullptr);
    dialog.show();
    dialog.findChild<QLineEdit*>("password")->setText(AnnPassword);
    dialog.findChild<CustomButton*>("confirm")->click();
    ASSERT_TRUE(waitFor([&] { return !dialog.errorText().isEmpty(); }));
    EXPECT_EQ(dialog.errorText(), "Network Error");
    // A dropped request leaves everything as it was: the dialog open, Ann logged in and the
    // account stored.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(LogInOutManager::instance()->isLogIn());
    EXPECT_TRUE(GlobalConfig::instance()->hasUserAccount());
}

TEST_F(AccountOperationsTest, MenuOffersTheEntriesOfTheState)
{
    {
        // While logged out, the menu offers settings and log-in but no log-out. The block destroys
        // this menu before Ann logs in.
        LogoutWidget menu(QPoint(10, 10), nullptr);
        EXPECT_NE(menu.findChild<CustomButton*>("settings"), nullptr);
        EXPECT_NE(menu.findChild<CustomButton*>("login"), nullptr);
        EXPECT_EQ(menu.findChild<CustomButton*>("logout"), nullptr);
    }
    logInRemembered();
    // The service refuses the log-out; the stored account is gone anyway.
    Json::Value refused(Json::objectValue);
    refused["status"] = 500;
    Json::Value responses(Json::arrayValue);
    responses.append(refused);
    // The log-out request is answered with status 500.
    service->script("/api/v1/auth/logout", responses, "", true);

    LogoutWidget menu(QPoint(10, 10), nullptr);
    menu.popUp();
    auto* logout = menu.findChild<CustomButton*>("logout");
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(menu.findChild<CustomButton*>("login"), nullptr);
    logout->click();
    // The menu closes and the stored account is gone as soon as the click returns, before the
    // request is seen. The wait then shows that the request was still sent.
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(GlobalConfig::instance()->hasUserAccount());
    ASSERT_TRUE(waitFor([&] { return !service->requests("/api/v1/auth/logout").empty(); }));
}

} // namespace

namespace {

TEST(AccountTranslations, CataloguesCarryTheDialogsTexts)
{
    // No fixture is needed here, only the loaded resources that hold the catalogues.
    WidgetTest::loadResources();
    struct Case
    {
        const char* catalogue;
        const char* context;
        const char* source;
        const char* translation;
    };
    for (const Case& c :
         {Case{"lang_ko", "LoginPopUpWidget", "Remember Account", "계정 기억하기"},
          Case{"lang_ja", "LoginPopUpWidget", "Incorrect Email Or Password",
               "メールアドレスまたはパスワードが正しくありません"},
          Case{"lang_ko", "LogoutWidget", "Log Out", "로그아웃"},
          Case{"lang_ja", "ProfileThumbWidget", "Unsupported File Type",
               "サポートされていないファイル形式です"},
          Case{"lang_ko", "SelectProfileThumbWidget", "Edit Profile Picture", "프로필 사진 편집"},
          Case{"lang_ja", "SelectProfileThumbWidget", "Save", "保存"}}) {
        SCOPED_TRACE(c.source);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/resource/lang/%1.qm").arg(c.catalogue)));
        // translate takes the widget's class name as its context, so the same English text under
        // another widget would not match.
        EXPECT_EQ(translator.translate(c.context, c.source), QString::fromUtf8(c.translation));
    }
    // The explanation spans paragraphs; its line breaks are part of the key.
    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/resource/lang/lang_ko.qm")));
    // Only presence is checked; an empty result means the key was not found.
    EXPECT_FALSE(korean
                     .translate("DeleteUserWidget",
                                "You really don't want to use this great ID anymore? This makes "
                                "us sad but we'll hold back the tears and help.\n\nIf you "
                                "terminate this account, all of the information listed below "
                                "will be deleted and will be unrecoverable from this point "
                                "forward.")
                     .isEmpty());
}

} // namespace
