/*
 * Sets up and tears down each settings-dialog case on top of the account fixture, and gives the
 * cases helpers to open the dialog, press its buttons, read the saved settings and log in. SetUp
 * installs the recording effects once the base fixture is ready. TearDown undoes this in reverse:
 * it removes the effects and the choosers, deletes the singletons, and finishes with the base
 * fixture.
 */
#include "SettingsCase.h"

#include "AuthUpdater.h"
#include "DevInfoWriter.h"
#include "GlobalConfig.h"
#include "ImageFileChooser.h"
#include "LogInOutManager.h"
#include "LunchOnBoot.h"
#include "NearbyPublisher.h"
#include "QtWaits.h"
#include "RecvFolderChecker.h"
#include "SettingWidget.h"
#include "ThumbWriter.h"
#include "UpdateChecker.h"
#include "UserInfoWidget.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

namespace SettingsTest {

void SettingsCase::SetUp()
{
    AccountDialogFixture::SetUp();
    SettingEffects::install(&effects);
    // The header the dialog refreshes lives in the main window.
    UserInfoWidget::instance();
}

void SettingsCase::TearDown()
{
    // Cleared first, because the installed pointer refers to this fixture's member, which is
    // destroyed with the case.
    SettingEffects::install(nullptr);
    RecvFolderChecker::setFolderChooser({});
    ImageFileChooser::install(nullptr);
    NearbyPublisher::deleteInstance();
    UserInfoWidget::deleteInstance();
    AuthUpdater::deleteInstance();
    DevInfoWriter::deleteInstance();
    LunchOnBoot::deleteInstance();
    ThumbWriter::deleteInstance();
    UpdateChecker::deleteInstance();
    AccountDialogFixture::TearDown();
}

std::unique_ptr<SettingWidget> SettingsCase::openDialog()
{
    auto dialog = std::make_unique<SettingWidget>(nullptr);
    dialog->show();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from a function
    // returning void.
    EXPECT_TRUE(ParceloraTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
}

void SettingsCase::press(SettingWidget& dialog, const char* name)
{
    auto* button = child<QPushButton>(dialog, name);
    // In this void helper a missing button ends the test here instead of dereferencing null.
    ASSERT_TRUE(button);
    // The program's buttons answer a click where the pointer is, which the
    // offscreen platform does not move.
    button->click();
}

QString SettingsCase::configFile() const
{
    QFile file(GlobalConfig::instance()->configFilePath());
    // A settings file that is missing or cannot be opened reads as an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void SettingsCase::logIn(bool remembered)
{
    GlobalConfig* config = GlobalConfig::instance();
    // Only a remembered log-in stores the id and password before logging in; otherwise the
    // configuration is left as it is.
    if (remembered) {
        config->setUserId(AccountTest::Ann);
        config->setUserPassword(AccountTest::AnnPassword);
    }
    logInAnn();
}

} // namespace SettingsTest
