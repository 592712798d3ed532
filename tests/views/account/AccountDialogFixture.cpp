/*
 * Builds the account-dialog cases on top of BridgeFixture. SetUp registers Ann with the service
 * double and clears the stored account and last name. TearDown deletes the dialog and manager
 * singletons before the bridge goes away. waitFor runs a SignalRecorder's loop until its condition
 * holds.
 */
#include "AccountDialogFixture.h"

#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "LoginPopUpWidget.h"
#include "SignalRecorder.h"

namespace AccountTest {

void AccountDialogFixture::SetUp()
{
    BridgeFixture::SetUp();
    WidgetTest::loadResources();
    useKnownDevice();
    service->addUser(Ann.toStdString(), AnnPassword.toStdString());
    GlobalConfig* config = GlobalConfig::instance();
    config->removeUserId();
    config->removeUserPassword();
    config->setLastUserPutName(QString());
}

void AccountDialogFixture::TearDown()
{
    LoginPopUpWidget::deleteInstance();
    LogInOutManager::deleteInstance();
    WidgetTest::deleteSingletons();
    BridgeFixture::TearDown();
}

bool AccountDialogFixture::waitFor(const std::function<bool()>& condition)
{
    SignalRecorder loop;
    return loop.waitFor(condition);
}

void AccountDialogFixture::logInAnn()
{
    LogInOutManager::instance()->logIn(Ann, AnnPassword);
    ASSERT_TRUE(waitFor([] { return LogInOutManager::instance()->isLogIn(); }));
}

} // namespace AccountTest
