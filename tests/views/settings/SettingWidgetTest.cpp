/*
 * Tests the settings dialog's profile, preference and account pages, through the SettingsCase
 * fixture and its recorders. Each test changes a page, closes or applies it with OK, Apply or
 * Cancel, and then checks GlobalConfig, the text of "config.ini", Option, the recorded effects and
 * the service state. Preferences run from the PreferenceCase table in both directions. Passwords
 * run as a parameterized suite over the PasswordCase table, each case starting from a fresh
 * log-in. Service-side results arrive asynchronously, so they are awaited with waitFor instead of
 * being read once.
 */
#include "SettingsCase.h"

#include "CachePath.h"
#include "CustomButton.h"
#include "GlobalConfig.h"
#include "ImageFileChooser.h"
#include "LogInOutManager.h"
#include "LunchOnBoot.h"
#include "MessagePresenter.h"
#include "NearbyPublisher.h"
#include "Option.h"
#include "RecvFolderChecker.h"
#include "SelectProfileThumbWidget.h"
#include "SettingAboutWidget.h"
#include "SettingBottomBarWidget.h"
#include "SettingPersonalWidget.h"
#include "SettingSettingsWidget.h"
#include "SettingWidget.h"
#include "TestEnvironment.h"
#include "ThumbWriter.h"
#include "UserInfoWidget.h"

#include "CustomPopUpWidget.h"
#include "QtWaits.h"

#include <platform/UserHome.h>
#include <velkaro/runtime/Json.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <unistd.h>

// The settings dialog with its profile and preference pages: what the pages
// show, what OK, Apply and Cancel store in "config.ini", and what applying
// changes in the program and on the service double.

namespace {

using namespace SettingsTest;
using AccountTest::Ann;
using AccountTest::AnnPassword;
using BridgeTest::OwnId;

// The text of the one popup Apply raises when it succeeds.
const char* const Applied = "It Has Been Applied";
// The notice shown for each chosen folder that is refused.
const char* const Unusable = "Folder is unavailable for use";

class SettingWidgetTest : public SettingsCase
{
public:
    // Waits, because the file may be written after the call returns. The trailing newline makes
    // the value match to the end of its line, so "true" does not match a longer value.
    bool inConfigFile(const QString& key, const QString& value)
    {
        return waitFor([&] { return configFile().contains(key + "=" + value + "\n"); });
    }
    // Whether the service's nearby listing holds this device's id.
    bool nearbyHasOwnDevice() { return service->control("GET", "nearby").isMember(OwnId); }
    QString enableFile() const
    {
        QFile file(CachePath::instance()->getPath() + "/devinfo/enable.ini");
        // Empty when the file is missing, so the "1" or "0" checks fail then as well.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    bool applyEnabled(const SettingWidget& dialog) const
    {
        return dialog.bottomBar()->isApplyEnabled();
    }
};

// One check box of the Preference page: how a value is put into the settings
// beforehand, where it is stored, and how the program shows that it took.
struct PreferenceCase
{
    const char* box;
    const char* key;
    std::function<void(bool)> store;
    std::function<bool()> stored;
    // Set up what the effect changes from, for the value about to be applied.
    std::function<void(SettingWidgetTest&, bool)> before;
    std::function<void(SettingWidgetTest&, bool)> effect;
};

// Each box runs twice, turned on and then off. The opposite value is stored first, the box is
// clicked, Apply is pressed, and the stored value, the file, the effect and a new dialog are all
// checked.
TEST_F(SettingWidgetTest, EveryPreferenceRoundTripsThroughThePageAndTakesEffect)
{
    GlobalConfig* config = GlobalConfig::instance();
    // Overwrite on means no renaming on a conflict. Launch at boot has no key and shows as the
    // autostart desktop file. The tray shows in its last recorded state. The context menu shows in
    // the enable file and in one shell update. Pop-up notices have no visible effect to check.
    const PreferenceCase cases[] = {
        {"overwrite", "OVERWRITEFLAG", [=](bool v) { config->setOverwriteFlag(v); },
         [=] { return config->getOverwriteFlag(); }, nullptr,
         [](SettingWidgetTest& t, bool v) { EXPECT_EQ(t.option.renameOnConflict(), !v); }},
        {"preserveTime", "PRESERVEFILETIMEFLAG",
         [=](bool v) { config->setPreserveFileTimeFlag(v); },
         [=] { return config->getPreserveFileTimeFlag(); }, nullptr,
         [](SettingWidgetTest& t, bool v) { EXPECT_EQ(t.option.keepFileTime(), v); }},
        {"discoverable", "DESKDISCOVERFLAG", [=](bool v) { config->setDeskDiscoverFlag(v); },
         [=] { return config->getDeskDiscoverFlag(); },
         [](SettingWidgetTest& t, bool v) {
             // Turning the box on needs nothing beforehand. Turning it off needs the device
             // published first, so the change has something to withdraw.
             if (v)
                 return;
             // Published now, to be withdrawn by the change.
             NearbyPublisher::instance()->start();
             ASSERT_TRUE(t.waitFor([&] { return t.nearbyHasOwnDevice(); }));
         },
         [](SettingWidgetTest& t, bool v) {
             // Awaited until the device's presence in the listing equals the applied value.
             EXPECT_TRUE(t.waitFor([&] { return t.nearbyHasOwnDevice() == v; }));
         }},
        {"launchAtBoot", nullptr, [=](bool v) { config->setLunchOnBoot(v); },
         [=] { return config->getLunchOnBoot(); }, nullptr,
         [](SettingWidgetTest&, bool v) {
             EXPECT_EQ(
                 QFile::exists(Platform::UserHome::configFolder() + "/autostart/parcelora.desktop"),
                 v);
         }},
        {"tray", "ENABLETRAY", [=](bool v) { config->setEnableTray(v); },
         [=] { return config->getEnableTray(); }, nullptr,
         [](SettingWidgetTest& t, bool v) {
             // Each tray change is recorded, so the last entry is the one this apply made.
             ASSERT_FALSE(t.effects.tray.isEmpty());
             EXPECT_EQ(t.effects.tray.last(), v);
         }},
        {"notiPopup", "NOTIPOPUP", [=](bool v) { config->setNotiPopup(v); },
         [=] { return config->getNotiPopup(); }, nullptr, nullptr},
        {"contextMenu", "ENABLECONTEXT", [=](bool v) { config->setEnableContext(v); },
         [=] { return config->getEnableContext(); }, nullptr,
         [](SettingWidgetTest& t, bool v) {
             EXPECT_EQ(t.enableFile(), v ? "1" : "0");
             EXPECT_EQ(t.effects.shellUpdates, v ? 1 : 0);
         }},
    };
    for (const PreferenceCase& c : cases) {
        for (const bool target : {true, false}) {
            SCOPED_TRACE(std::string(c.box) + (target ? " on" : " off"));
            // The opposite value is stored, so the single click below produces target.
            c.store(!target);
            if (c.before)
                c.before(*this, target);
            // Reset on every pass, so counts such as shellUpdates start at zero.
            effects = RecordingEffects();
            {
                auto dialog = openDialog();
                dialog->settingsPushed();
                auto* box = child<QCheckBox>(*dialog, c.box);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->isChecked(), !target);
                EXPECT_FALSE(applyEnabled(*dialog));
                // A real mouse click, so the page's own change tracking must notice it and enable
                // Apply.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                ASSERT_EQ(box->isChecked(), target);
                EXPECT_TRUE(applyEnabled(*dialog));
                // Apply stores, shows one "Applied" popup, disables Apply again and leaves the
                // dialog open.
                press(*dialog, "apply");
                ASSERT_EQ(messages.recorder().messages.size(), 1);
                EXPECT_EQ(messages.recorder().messages.last().text, Applied);
                messages.recorder().messages.clear();
                EXPECT_FALSE(applyEnabled(*dialog));
                EXPECT_TRUE(dialog->isVisible());
            }
            EXPECT_EQ(c.stored(), target);
            if (c.key) {
                EXPECT_TRUE(inConfigFile(c.key, target ? "true" : "false"));
            }
            if (c.effect)
                c.effect(*this, target);
            // A new dialog shows what was stored.
            auto again = openDialog();
            EXPECT_EQ(child<QCheckBox>(*again, c.box)->isChecked(), target);
        }
    }
}

TEST_F(SettingWidgetTest, TheProfileNameIsStoredShownAndSentToTheService)
{
    // The name holds an apostrophe, a tag-like "<b>" and non-ASCII text, and it must be stored,
    // shown and sent exactly as typed.
    auto dialog = openDialog();
    auto* profile = child<QLineEdit>(*dialog, "profile");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->text(), GlobalConfig::instance()->getProfile());
    profile->clear();
    QTest::keyClicks(profile, "Ann's PC <b>");
    // QTest types ASCII only.
    profile->insert(QString::fromUtf8(" \xed\x95\x9c"));
    const QString name = QString::fromUtf8("Ann's PC <b> \xed\x95\x9c");
    // OK closes the dialog without any popup.
    press(*dialog, "ok");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    EXPECT_EQ(GlobalConfig::instance()->getProfile(), name);
    EXPECT_EQ(UserInfoWidget::instance()->profileName(), name);
    // The service learns the name asynchronously; on failure the device's JSON is printed.
    ASSERT_TRUE(waitFor([&] {
        const Json::Value device = service->state()["devices"][OwnId];
        return device["profile"]["profile_name"].asString() == name.toStdString();
    })) << Velkaro::jsonToCompactText(service->state()["devices"][OwnId]);
}

TEST_F(SettingWidgetTest, AnEmptyProfileNameIsRefusedAndOneBlankIsAName)
{
    const QString before = GlobalConfig::instance()->getProfile();
    auto dialog = openDialog();
    auto* profile = child<QLineEdit>(*dialog, "profile");
    profile->clear();
    // An empty name raises "Invalid Profile", keeps Apply enabled, and makes OK refuse to close as
    // well.
    press(*dialog, "apply");
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages[0].text, "Invalid Profile");
    EXPECT_TRUE(applyEnabled(*dialog));
    press(*dialog, "ok");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(GlobalConfig::instance()->getProfile(), before);

    // A single space is accepted as a name and stored as it is.
    QTest::keyClick(profile, Qt::Key_Space);
    press(*dialog, "ok");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(GlobalConfig::instance()->getProfile(), " ");
}

TEST_F(SettingWidgetTest, OkWithNothingChangedStoresNothingAndAnyStoreClearsTheHiddenOptions)
{
    GlobalConfig* config = GlobalConfig::instance();
    // These two hidden options are set through config only; the page has no box for them.
    config->setUseIeProxy(true);
    config->setAddDeviceShareLinkKey(true);
    config->setOverwriteFlag(true);
    {
        auto dialog = openDialog();
        // OK with nothing changed stores nothing, so the hidden options and the proxy stay on and
        // no tray effect is recorded.
        press(*dialog, "ok");
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_TRUE(config->getUseIeProxy());
    EXPECT_TRUE(option.useProxy());
    EXPECT_TRUE(config->getAddDeviceShareLinkKey());
    EXPECT_TRUE(effects.tray.isEmpty());

    // A box turned on and off again still counts as a change.
    auto dialog = openDialog();
    dialog->settingsPushed();
    auto* box = child<QCheckBox>(*dialog, "overwrite");
    // Two clicks bring the box back to its first value, yet Apply is enabled.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(applyEnabled(*dialog));
    press(*dialog, "ok");
    EXPECT_FALSE(dialog->isVisible());
    // Any store, even of unchanged values, turns both hidden options off, in memory and in the
    // file, while overwrite keeps its value.
    EXPECT_FALSE(config->getUseIeProxy());
    EXPECT_FALSE(option.useProxy());
    EXPECT_FALSE(config->getAddDeviceShareLinkKey());
    EXPECT_TRUE(config->getOverwriteFlag());
    EXPECT_TRUE(inConfigFile("USE_IE_PROXY", "false"));
    EXPECT_TRUE(inConfigFile("ADDDEVICESHARELINKKEY", "false"));
}

TEST_F(SettingWidgetTest, CancelEscapeAndCtrlWCloseWithoutStoring)
{
    GlobalConfig* config = GlobalConfig::instance();
    const QString profileBefore = config->getProfile();
    // Three ways to close without storing: the Cancel button, Escape, and Ctrl+W.
    const std::function<void(SettingWidget&)> closers[] = {
        [](SettingWidget& d) { press(d, "cancel"); },
        [](SettingWidget& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](SettingWidget& d) { QTest::keyClick(&d, Qt::Key_W, Qt::ControlModifier); },
    };
    for (const auto& close : closers) {
        auto dialog = openDialog();
        dialog->activateWindow();
        // The key presses reach the dialog only while its window is active.
        ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(dialog.get()));
        child<QLineEdit>(*dialog, "profile")->setText("Not Stored");
        dialog->settingsPushed();
        // Changes the tray box; afterwards the tray setting must still be on and no tray effect
        // recorded.
        QTest::mouseClick(child<QCheckBox>(*dialog, "tray"), Qt::LeftButton, {}, QPoint(6, 8));
        close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(config->getProfile(), profileBefore);
    EXPECT_TRUE(config->getEnableTray());
    EXPECT_TRUE(effects.tray.isEmpty());
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
}

TEST_F(SettingWidgetTest, ReturnInAFieldNeitherClosesNorApplies)
{
    auto dialog = openDialog();
    dialog->activateWindow();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowActive(dialog.get()));
    auto* profile = child<QLineEdit>(*dialog, "profile");
    profile->setFocus();
    QTest::keyClicks(profile, "x");
    // Neither Return nor Enter in the profile field applies or closes the dialog.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(profile, key);
    dialog->settingsPushed();
    auto* box = child<QCheckBox>(*dialog, "overwrite");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    auto* ok = child<QPushButton>(*dialog, "ok");
    ok->setFocus();
    // Even with OK focused, Return leaves the dialog open, Apply enabled and the edited profile
    // not stored.
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(applyEnabled(*dialog));
    EXPECT_TRUE(messages.recorder().messages.isEmpty());
    EXPECT_NE(GlobalConfig::instance()->getProfile(), profile->text());
}

TEST_F(SettingWidgetTest, ThePagesSwitchAndTheBarShowsTheChosenOne)
{
    auto dialog = openDialog();
    // The personal page is shown first. Clicking a page's button shows only that page and replaces
    // the button with its "Selected" twin.
    const struct
    {
        const char* button;
        QWidget* page;
    } pages[] = {
        {"settings", dialog->settingsPage()},
        {"about", dialog->aboutPage()},
        {"personal", dialog->personalPage()},
    };
    EXPECT_TRUE(dialog->personalPage()->isVisible());
    EXPECT_TRUE(child<QPushButton>(*dialog, "personalSelected")->isVisible());
    for (const auto& p : pages) {
        QTest::mouseClick(child<QPushButton>(*dialog, p.button), Qt::LeftButton);
        for (const auto& other : pages)
            EXPECT_EQ(other.page->isVisible(), other.page == p.page) << p.button;
        EXPECT_TRUE(
            child<QPushButton>(*dialog, (std::string(p.button) + "Selected").c_str())->isVisible());
        EXPECT_FALSE(child<QPushButton>(*dialog, p.button)->isVisible());
    }
}

// The download folder: chosen through the chooser, refused while unusable,
// stored at once.
TEST_F(SettingWidgetTest, AChosenFolderIsStoredAtOnceAndUnusableOnesAreRefused)
{
    const QString good = QString::fromStdString(makeFolder("chosen"));
    // The chooser returns these in order: a folder that does not exist, two system folders, then
    // the read-only folder when not run as root, and finally good. Each refused one raises a
    // notice and the chooser opens again.
    QStringList answers = {good + "/missing", "/usr/share", "/"};
    if (::geteuid() != 0) {
        // Root writes anywhere: a read-only folder only shows unprivileged.
        const QString readOnly = QString::fromStdString(makeFolder("readonly"));
        // Owner read and execute without write, so the folder cannot be written to.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        answers << readOnly;
    }
    // Counted before good is appended, so it is the number of refused answers.
    const int unusable = answers.size();
    answers << good;
    QStringList asked;
    RecvFolderChecker::setFolderChooser(
        [&](QWidget* parent, const QString& caption, const QString& start) {
            EXPECT_NE(parent, nullptr);
            EXPECT_EQ(caption, "Open Directory");
            asked << start;
            // An empty string once the answers run out, which reads as a cancelled chooser.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });

    const QString before = GlobalConfig::instance()->getRecvPath();
    auto dialog = openDialog();
    dialog->settingsPushed();
    EXPECT_EQ(dialog->settingsPage()->shownRecvPath(), before);
    child<QPushButton>(*dialog, "changeFolder")->click();

    ASSERT_EQ(messages.recorder().messages.size(), unusable);
    for (const auto& message : messages.recorder().messages) {
        EXPECT_EQ(message.text, Unusable);
        EXPECT_EQ(message.type, CustomPopUpWidget::Notice);
    }
    // Each time the chooser opens, it starts at the folder that was stored before, not at the one
    // just refused.
    ASSERT_EQ(asked.size(), unusable + 1);
    for (const QString& start : asked)
        EXPECT_EQ(start, before);
    // The folder is stored at once, in GlobalConfig and Option, before any Apply.
    EXPECT_EQ(GlobalConfig::instance()->getRecvPath(), good);
    EXPECT_EQ(option.downloadFolder(), good.toStdWString());
    EXPECT_EQ(dialog->settingsPage()->shownRecvPath(), good);
    EXPECT_TRUE(applyEnabled(*dialog));

    // Cancel keeps it; a cancelled chooser changes nothing.
    press(*dialog, "cancel");
    // Cancel does not undo a stored folder, and the file holds it too.
    EXPECT_EQ(GlobalConfig::instance()->getRecvPath(), good);
    EXPECT_TRUE(inConfigFile("RECVPATH", good));
    auto again = openDialog();
    again->settingsPushed();
    EXPECT_EQ(again->settingsPage()->shownRecvPath(), good);
    // No answers are left, so the chooser returns empty: nothing changes and Apply stays disabled.
    child<QPushButton>(*again, "changeFolder")->click();
    EXPECT_FALSE(applyEnabled(*again));
    EXPECT_EQ(GlobalConfig::instance()->getRecvPath(), good);

    // The same folder again still counts as a choice.
    answers << good;
    // Choosing the stored folder again still enables Apply.
    child<QPushButton>(*again, "changeFolder")->click();
    EXPECT_TRUE(applyEnabled(*again));
}

TEST_F(SettingWidgetTest, ANewPictureIsStoredUploadedAndShownOnApply)
{
    const QString path = QString::fromStdString(makeFolder("pictures")) + "/me.jpg";
    // A 300 by 200 JPEG in two colours, written with orientation value 1.
    WidgetTest::writeBytes(path, WidgetTest::jpegWithOrientation(
                                     WidgetTest::twoColourImage(300, 200, Qt::red, Qt::blue), 1));
    // The installed chooser answers with this file's path.
    ImageFileChooser::install(std::make_unique<AccountTest::AnsweringChooser>(path));

    auto dialog = openDialog();
    // Registered before the click, so the crop dialog is answered as soon as it opens.
    AccountTest::onCropDialog([](SelectProfileThumbWidget* crop) { crop->sendPushed(); });
    child<CustomButton>(*dialog, "camera")->click();
    EXPECT_TRUE(applyEnabled(*dialog));
    EXPECT_TRUE(dialog->personalPage()->isThumbChanged());
    // Before Apply, the picture is only pending: the page marks it changed, but nothing is stored
    // yet.
    EXPECT_TRUE(ThumbWriter::instance()->read("self").isNull());

    press(*dialog, "apply");
    EXPECT_FALSE(dialog->personalPage()->isThumbChanged());
    const QPixmap stored = ThumbWriter::instance()->read("self");
    ASSERT_FALSE(stored.isNull());
    // The crop makes the stored picture square.
    EXPECT_EQ(stored.width(), stored.height());
    EXPECT_EQ(UserInfoWidget::instance()->shownPixmap().cacheKey() != 0, true);
    // The shown picture must match the stored one, compared at its top-left pixel.
    EXPECT_EQ(UserInfoWidget::instance()->shownPixmap().toImage().pixel(0, 0),
              stored.toImage().pixel(0, 0));
    ASSERT_TRUE(waitFor([&] { return service->control("GET", "pictures").isMember(OwnId); }));
    // One upload: a second apply without a new picture sends none.
    const size_t uploads = service->requests("/api/v1/device/upload/profile").size();
    EXPECT_EQ(uploads, 1u);
    // Another change, so the second Apply has something to store without a new picture.
    QTest::mouseClick(child<QCheckBox>(*dialog, "overwrite"), Qt::LeftButton, {}, QPoint(6, 8));
    press(*dialog, "apply");
    // Lets any queued upload go out before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(service->requests("/api/v1/device/upload/profile").size(), uploads);
}

TEST_F(SettingWidgetTest, TheAccountPartShowsOnlyWhileLoggedInAndFieldsHaveTheirLimits)
{
    // While logged out these parts are hidden, and the separator stays visible but transparent, so
    // the layout keeps its place.
    const char* const accountParts[] = {"userId", "password", "deleteAccount"};
    {
        auto dialog = openDialog();
        for (const char* part : accountParts)
            EXPECT_FALSE(child<QWidget>(*dialog, part)->isVisible()) << part;
        // The rule keeps its place, unseen.
        auto* separator = child<QWidget>(*dialog, "separator");
        EXPECT_TRUE(separator->isVisible());
        EXPECT_EQ(separator->styleSheet(), "background-color: transparent;");
        auto* profile = child<QLineEdit>(*dialog, "profile");
        profile->setText(QString(126, 'p'));
        QTest::keyClicks(profile, "xy");
        // The profile field holds at most 127 characters: 126 plus "xy" leaves 127.
        EXPECT_EQ(profile->text().size(), 127);
    }
    // Logging in shows the account parts and colours the separator.
    logIn(true);
    auto dialog = openDialog();
    for (const char* part : accountParts)
        EXPECT_TRUE(child<QWidget>(*dialog, part)->isVisible()) << part;
    EXPECT_EQ(child<QLabel>(*dialog, "userId")->text(), Ann);
    EXPECT_EQ(child<QWidget>(*dialog, "separator")->styleSheet(), "background-color:#E7E7E7;");
    auto* password = child<QLineEdit>(*dialog, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText(QString(59, 'w'));
    QTest::keyClicks(password, "xy");
    // The password field holds at most 60 characters: 59 plus "xy" leaves 60.
    EXPECT_EQ(password->text().size(), 60);
}

// Deleting the account from the page: the deletion dialog runs, and the page
// hides the account afterwards.
TEST_F(SettingWidgetTest, DeletingTheAccountHidesTheAccountPart)
{
    logIn(true);
    auto dialog = openDialog();
    // The deletion dialog is modal, so this runs inside its loop, types the password and confirms.
    QTimer::singleShot(0, [] {
        QWidget* deletion = QApplication::activeModalWidget();
        ASSERT_TRUE(deletion);
        deletion->findChild<QLineEdit*>("password")->setText(AnnPassword);
        deletion->findChild<CustomButton*>("confirm")->click();
    });
    child<CustomButton>(*dialog, "deleteAccount")->click();
    // Afterwards the program is logged out and the service no longer holds the user.
    EXPECT_FALSE(LogInOutManager::instance()->isLogIn());
    EXPECT_FALSE(service->state()["users"].isMember(Ann.toStdString()));
    for (const char* part : {"userId", "password", "deleteAccount"})
        EXPECT_FALSE(child<QWidget>(*dialog, part)->isVisible()) << part;
    // The settings dialog stays open with its account parts hidden.
    EXPECT_TRUE(dialog->isVisible());
}

// The program is torn down while the dialog waits for the user: nothing of
// the dialog is touched afterwards.
class ClosingPresenter : public MessagePresenter
{
public:
    explicit ClosingPresenter(QPointer<QWidget> window) : m_window(std::move(window)) {}
    void present(CustomPopUpWidget& dialog) override
    {
        delete m_window.data();
        dialog.closePushed();
    }

private:
    QPointer<QWidget> m_window;
};

TEST_F(SettingWidgetTest, TheDialogSurvivesItsWindowClosingDuringItsQuestions)
{
    // window becomes the dialog's parent, and the presenter deletes it while Apply's popup is
    // being presented.
    QPointer<QWidget> window = new QWidget;
    MessagePresenter::install(std::make_unique<ClosingPresenter>(window));
    // SettingWidget::open runs the dialog modally, so this runs inside it, sets the profile and
    // applies.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SettingWidget*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>("profile")->setText("Closing");
        dialog->applyPushed();
    });
    SettingWidget::open(window);
    // The window was deleted, yet the profile applied before the popup was kept.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(GlobalConfig::instance()->getProfile(), "Closing");
    // Puts the default presenter back for later tests.
    MessagePresenter::install(nullptr);
}

// Passwords, each case from a fresh log-in.
struct PasswordCase
{
    const char* name;
    bool remembered;
    // Null: the field is left as it was.
    const char* typed;
    bool serverFails;
    size_t requests;
    const char* error;
    // What USERPASSWORD holds afterwards; null: nothing.
    const char* stored;
    // The password the service takes afterwards.
    const char* onService;
};

class PasswordTest : public SettingWidgetTest, public ::testing::WithParamInterface<PasswordCase>
{
};

// An unchanged field sends nothing. Seven characters are refused without a request. Eight
// characters are sent once and stored only when remembered. A 500 from the service keeps the old
// password everywhere and shows an error.
const PasswordCase passwordCases[] = {
    {"UnchangedRemembered", true, nullptr, false, 0, "", "ann-secret-1", "ann-secret-1"},
    {"UnchangedNotRemembered", false, nullptr, false, 0, "", nullptr, "ann-secret-1"},
    {"SevenCharacters", true, "seven12", false, 0,
     "Password's Length Must Be At Least 8 Characters Long", "ann-secret-1", "ann-secret-1"},
    {"EightCharactersRemembered", true, "eight123", false, 1, "", "eight123", "eight123"},
    {"EightCharactersNotRemembered", false, "eight123", false, 1, "", nullptr, "eight123"},
    {"ServerFails", true, "longer-secret", true, 1, "Error Changing Password", "ann-secret-1",
     "ann-secret-1"},
};

// Each case logs in, edits the password or the profile, switches to the settings page and applies,
// then checks the requests, the error, the page shown, Apply, the stored password and the service.
TEST_P(PasswordTest, OnlyAnEditedPasswordIsSentAndOnlyARememberedOneStored)
{
    const PasswordCase& c = GetParam();
    logIn(c.remembered);
    if (c.serverFails) {
        Json::Value fail(Json::objectValue);
        fail["status"] = 500;
        Json::Value responses(Json::arrayValue);
        responses.append(fail);
        // The service answers the update request with status 500.
        service->script("/api/v1/user/update", responses, "", true);
    }
    auto dialog = openDialog();
    auto* password = child<QLineEdit>(*dialog, "password");
    // The field starts with the account's current password.
    EXPECT_EQ(password->text(), AnnPassword);
    if (c.typed) {
        password->setText(c.typed);
    } else {
        // Something else changed: the dialog stores.
        child<QLineEdit>(*dialog, "profile")->setText("Changed Profile");
    }
    // Shown from another page, an error brings its page forward; the bar
    // keeps showing the page the user picked.
    QTest::mouseClick(child<QPushButton>(*dialog, "settings"), Qt::LeftButton);
    press(*dialog, "apply");

    // A failing service is asked again by the core's own retries.
    if (c.serverFails) {
        // A failing service is asked at least the expected number of times.
        EXPECT_GE(service->requests("/api/v1/user/update").size(), c.requests);
    } else {
        EXPECT_EQ(service->requests("/api/v1/user/update").size(), c.requests);
    }
    EXPECT_EQ(dialog->personalPage()->errorText(), c.error);
    // A case fails exactly when its expected error text is non-empty.
    const bool failed = *c.error != '\0';
    // A failure brings the personal page forward and keeps Apply enabled, and it raises no popup.
    EXPECT_EQ(dialog->personalPage()->isVisible(), failed);
    EXPECT_TRUE(child<QPushButton>(*dialog, "settingsSelected")->isVisible());
    EXPECT_EQ(applyEnabled(*dialog), failed);
    EXPECT_EQ(messages.recorder().messages.size(), failed ? 0 : 1);
    if (failed) {
        // A failed password also keeps the other edits from being stored.
        EXPECT_NE(GlobalConfig::instance()->getProfile(), "Changed Profile");
    }
    EXPECT_EQ(GlobalConfig::instance()->getUserPassword(), c.stored ? c.stored : "");
    if (!c.stored) {
        // A password that is not remembered must not appear in the file at all.
        EXPECT_FALSE(configFile().contains("USERPASSWORD"));
    }
    EXPECT_EQ(service->state()["users"][Ann.toStdString()]["password"].asString(), c.onService);
    if (!failed) {
        // The account's password as the program now knows it.
        EXPECT_EQ(LogInOutManager::instance()->password(), QString::fromLatin1(c.onService));
        // Applying again sends nothing more.
        child<QLineEdit>(*dialog, "profile")->setText("Changed Again");
        press(*dialog, "apply");
        // The password field is unchanged now, so this Apply sends no update request.
        EXPECT_EQ(service->requests("/api/v1/user/update").size(), c.requests);
    }
    // Typing clears the error line.
    QTest::keyClicks(password, "z");
    EXPECT_EQ(dialog->personalPage()->errorText(), "");
}

// Each test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordTest, ::testing::ValuesIn(passwordCases),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
