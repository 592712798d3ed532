#include "AccountDialogFixture.h"

#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "LoginPopUpWidget.h"
#include "SelectProfileThumbWidget.h"
#include "SignalRecorder.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace AccountTest {

void onCropDialog(const std::function<void(SelectProfileThumbWidget*)>& action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<SelectProfileThumbWidget*>(QApplication::activeModalWidget());
        if (!dialog) {
            onCropDialog(action);
            return;
        }
        QPointer<SelectProfileThumbWidget> open(dialog);
        action(dialog);
        if (open && open->isVisible()) {
            ADD_FAILURE() << "the crop dialog stayed open";
            open->reject();
        }
    });
}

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
