/*
 * Runs the modal settings dialog: a red title band, a page bar on the left, three pages stacked in
 * one grid cell with only one shown at a time, and a bottom bar with OK, Cancel and Apply. The
 * pages report edits through changed(), which turns Apply on. OK and Apply run store(), which
 * validates the profile name and any newly typed password, writes every page value to
 * GlobalConfig, saves a newly picked picture and then applies the effects that depend on the
 * stored values. Several of these steps open pop-ups or wait for the password service inside
 * nested event loops, so the code keeps QPointer guards and stops as soon as the dialog has been
 * destroyed.
 */
#include "SettingWidget.h"

#include "AuthUpdater.h"
#include "ChangePasswordTaskWidget.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "DevInfoWriter.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "NearbyPublisher.h"
#include "SettingAboutWidget.h"
#include "SettingBottomBarWidget.h"
#include "SettingEffects.h"
#include "SettingLeftBarWidget.h"
#include "SettingPersonalWidget.h"
#include "SettingSettingsWidget.h"
#include "UserInfoWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

namespace {

// The height shared by the title icon, the title label and the red band that paintEvent draws
// behind them.
constexpr int TitleHeight = 40;
// A 7-character password is refused with a message; one of 8 characters or more goes to the
// service.
constexpr int MinimumPasswordLength = 8;

// Whether the logged-in account is the one kept for the automatic log-in,
// whose password alone may be stored.
bool isRememberedAccount()
{
    LogInOutManager* account = LogInOutManager::instance();
    const QString stored = GlobalConfig::instance()->getUserId();
    // For example, if no user id is stored, this returns false even while someone is logged in, so
    // no password is written to the settings.
    return account->isLogIn() && !stored.isEmpty() && stored == account->userId();
}

} // namespace

SettingWidget::SettingWidget(QWidget* parent) : QDialog(parent)
{
    // Ctrl+W acts like Cancel, but only while this window is active.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &SettingWidget::cancelPushed);

    initLayout();
    // initLayout() leaves all three pages visible in the same cell, so this call hides two of them
    // and opens on the profile page.
    personalPushed();
}

SettingWidget::~SettingWidget() = default;

void SettingWidget::open(QWidget* parent)
{
    // Not on the stack: were the parent deleted while the dialog runs, it
    // would take the dialog along.
    QPointer<SettingWidget> dialog = new SettingWidget(parent);
    dialog->exec();
    // data() is null if the dialog was already destroyed, and deleting null does nothing.
    delete dialog.data();
}

void SettingWidget::initLayout()
{
    // Row 0 holds the title across both columns. The left bar fills column 0 of rows 1 and 2, the
    // pages share row 1 of column 1, and the bottom bar sits under them.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(10, 0, 0, 0);
    titleRow->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":resource/common/btn_setting_normal.png")));
    icon->setFixedHeight(TitleHeight);
    titleRow->addWidget(icon, 0, Qt::AlignLeft);
    auto* title = new QLabel(tr("Setting"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(
        QStringLiteral("QLabel { background-color : #ff5d48; color : rgb(255, 255, 255); }"));
    title->setMargin(0);
    title->setFont(CustomFont(12.0).font());
    title->setFixedHeight(TitleHeight);
    titleRow->addWidget(title, 1, Qt::AlignLeft);
    grid->addLayout(titleRow, 0, 0, 1, 2);

    m_leftBar = new SettingLeftBarWidget(this);
    grid->addWidget(m_leftBar, 1, 0, 2, 1);

    m_personalPage = new SettingPersonalWidget(this);
    m_settingsPage = new SettingSettingsWidget(this);
    m_aboutPage = new SettingAboutWidget(this);
    grid->addWidget(m_personalPage, 1, 1);
    grid->addWidget(m_settingsPage, 1, 1);
    grid->addWidget(m_aboutPage, 1, 1);

    m_bottomBar = new SettingBottomBarWidget(this);
    grid->addWidget(m_bottomBar, 2, 1);

    // The filter lets eventFilter() swallow Return and Enter typed inside any page or bar.
    for (QWidget* part : {static_cast<QWidget*>(m_personalPage),
                          static_cast<QWidget*>(m_settingsPage), static_cast<QWidget*>(m_aboutPage),
                          static_cast<QWidget*>(m_bottomBar), static_cast<QWidget*>(m_leftBar)})
        part->installEventFilter(this);

    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setLayout(grid);
    // The dialog cannot be resized, so the layout's margins and spacings give fixed positions.
    setFixedSize(800, 500);
}

void SettingWidget::hideAllPages()
{
    if (m_personalPage)
        m_personalPage->hide();
    if (m_settingsPage)
        m_settingsPage->hide();
    if (m_aboutPage)
        m_aboutPage->hide();
}

void SettingWidget::personalPushed()
{
    hideAllPages();
    m_personalPage->show();
}

void SettingWidget::settingsPushed()
{
    hideAllPages();
    m_settingsPage->show();
}

void SettingWidget::aboutPushed()
{
    hideAllPages();
    m_aboutPage->show();
}

void SettingWidget::changed()
{
    // The pages' changed() signals reach this slot through their constructors; nothing in this
    // dialog turns Apply off except a successful Apply.
    if (m_bottomBar)
        m_bottomBar->setApplyEnabled(true);
}

void SettingWidget::cancelPushed()
{
    close();
}

bool SettingWidget::store()
{
    QPointer<SettingWidget> self(this);
    // Validation may show a pop-up or wait for the service, and the dialog may be destroyed
    // meanwhile, so the guard is checked before anything is stored.
    if (!validate() || !self)
        return false;
    // Settings go first because applyEffects() reads the stored values back, and
    // saveProfilePicture() sets the flag that applyEffects() uses.
    saveSettings();
    saveProfilePicture();
    applyEffects();
    return !self.isNull();
}

void SettingWidget::okPushed()
{
    // With Apply off, nothing has changed since the dialog opened or since the last Apply, so OK
    // closes without storing; if storing fails, the dialog stays open.
    if ((!m_bottomBar || m_bottomBar->isApplyEnabled()) && !store())
        return;
    close();
}

void SettingWidget::applyPushed()
{
    if (!store())
        return;
    QPointer<SettingWidget> self(this);
    CustomPopUpWidget message(tr("It Has Been Applied"), CustomPopUpWidget::Notice);
    // The notice runs its own loop, in which the dialog may go, so the guard is checked before the
    // bar is touched.
    message.exec();
    if (self && m_bottomBar)
        m_bottomBar->setApplyEnabled(false);
}

bool SettingWidget::validate()
{
    if (!m_aboutPage || !m_settingsPage || !m_personalPage)
        return false;
    // An empty profile name is refused with a notice before the password is checked.
    if (m_personalPage->profileName().isEmpty()) {
        CustomPopUpWidget message(tr("Invalid Profile"), CustomPopUpWidget::Notice);
        message.exec();
        return false;
    }
    return validatePassword();
}

bool SettingWidget::validatePassword()
{
    if (!m_personalPage)
        return false;
    // Logged out, the field is hidden and says nothing.
    if (!LogInOutManager::instance()->isLogIn())
        return true;
    // Only a password the user typed is sent to the service.
    if (!m_personalPage->isPasswordEdited())
        return true;
    const QString password = m_personalPage->password();
    // For example, "abcdefgh" (8 characters) is sent to the service, while "abcdefg" (7) only sets
    // the length message.
    if (password.length() >= MinimumPasswordLength) {
        QPointer<SettingWidget> self(this);
        const bool done = changePassword(password);
        // Stops at once if the dialog was destroyed while waiting for the service.
        if (!self)
            return false;
        if (done) {
            // Moving the page's baseline means a later Apply does not send the same password
            // again.
            m_personalPage->markPasswordSaved();
            LogInOutManager::instance()->setPassword(password);
            return true;
        }
        m_personalPage->setErrorText(tr("Error Changing Password"));
    } else {
        m_personalPage->setErrorText(tr("Password's Length Must Be At Least 8 Characters Long"));
    }
    // The bar keeps the page the user chose highlighted.
    personalPushed();
    return false;
}

bool SettingWidget::changePassword(const QString& password)
{
    // Waits for the service's answer, at most the app's reply wait.
    ChangePasswordTaskWidget change;
    return change.changePassword(password);
}

bool SettingWidget::saveSettings()
{
    GlobalConfig* config = GlobalConfig::instance();
    // Copies each page value into GlobalConfig. It always returns true, and the result is never
    // checked.
    config->setProfile(m_personalPage->profileName());
    // The password is kept on disk only for the remembered account.
    if (isRememberedAccount())
        config->setUserPassword(m_personalPage->password());
    config->setDeskDiscoverFlag(m_settingsPage->isDiscoverableChecked());
    config->setPreserveFileTimeFlag(m_settingsPage->isPreserveTimeChecked());
    config->setOverwriteFlag(m_settingsPage->isOverwriteChecked());
    config->setLunchOnBoot(m_settingsPage->isLaunchAtBootChecked());
    config->setEnableTray(m_settingsPage->isTrayChecked());
    config->setNotiPopup(m_settingsPage->isNotiPopupChecked());
    const bool contextMenu = m_settingsPage->isContextMenuChecked();
    config->setEnableContext(contextMenu);
    config->setAddDeviceShareLinkKey(m_settingsPage->isShareLinkKeyChecked());
    config->setUseIeProxy(m_settingsPage->isIeProxyChecked());

    // The writer follows the context-menu option, and the shell device info is refreshed only
    // while that option is on and an effects object exists.
    DevInfoWriter::instance()->setEnabled(contextMenu);
    if (contextMenu) {
        if (SettingEffects* effects = SettingEffects::current())
            effects->updateShellDevInfo();
    }
    return true;
}

void SettingWidget::saveProfilePicture()
{
    if (m_personalPage && m_personalPage->applyThumb())
        m_pictureChanged = true;
}

void SettingWidget::applyEffects()
{
    GlobalConfig* config = GlobalConfig::instance();
    // When no effects object exists, the tray option is stored but not applied now.
    if (SettingEffects* effects = SettingEffects::current())
        effects->setTrayEnabled(config->getEnableTray());

    const bool discoverable = config->getDeskDiscoverFlag();
    NearbyPublisher* publisher = NearbyPublisher::instance();
    // The publisher is started or withdrawn only when the stored flag and its current state
    // differ.
    if (discoverable && !publisher->isPublished())
        publisher->start();
    else if (!discoverable && publisher->isPublished())
        // Withdraws the device; the request ends within the service's time limit.
        NearbyPublisher::deleteInstance();

    UserInfoWidget* info = UserInfoWidget::instance();
    // A new profile name starts the auth task and refreshes the user info. Either branch clears
    // the picture flag, so a new picture triggers at most one refresh.
    if (config->getProfile() != info->profileName()) {
        AuthUpdater::instance()->startTask();
        m_pictureChanged = false;
        info->updateInfo();
    } else if (m_pictureChanged) {
        m_pictureChanged = false;
        info->updateInfo();
    }
}

bool SettingWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter in a page or bar never presses a dialog button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepted, or it would go on to the dialog and its buttons.
            event->accept();
            return true;
        }
    }
    // Every other event goes on to the base class.
    return QDialog::eventFilter(watched, event);
}

void SettingWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Paints the red band behind the title row before the base class paints, so the icon and the
    // title sit on it.
    painter.fillRect(0, 0, width(), TitleHeight, QColor(255, 93, 72));
    painter.end();
    QDialog::paintEvent(event);
}
