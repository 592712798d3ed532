/*
 * Builds the "Preference" settings page: check boxes for the receive and system options, each set
 * from GlobalConfig, and a download-path row with a Change Folder button. Any box toggle emits
 * changed(), which the constructor forwards to the parent's changed() slot when the parent has
 * one. The dialog reads the options back through the is...Checked() getters when it stores them.
 * The download folder is the exception: folderPushed() writes it to GlobalConfig as soon as a
 * usable folder is picked and shows it in the path label.
 */
#include "SettingSettingsWidget.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "GlobalConfig.h"
#include "RecvFolderChecker.h"
#include "SettingLooks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Treats a missing box as unchecked, which is how the getters for options with no box on this page
// come to return false.
bool isChecked(const QCheckBox* box)
{
    return box && box->isChecked();
}

} // namespace

SettingSettingsWidget::SettingSettingsWidget(QWidget* parent) : QWidget(parent)
{
    GlobalConfig* config = GlobalConfig::instance();
    // Each box is named after its option and starts from the stored value.
    m_overwriteBox = makeBox(tr("Overwrite Existing File (Skip The Same File Name/Size)"),
                             config->getOverwriteFlag(), "overwrite");
    m_preserveTimeBox = makeBox(tr("Preserve Original File Timestamp"),
                                config->getPreserveFileTimeFlag(), "preserveTime");
    m_discoverableBox =
        makeBox(tr("Make Desktop Discoverable"), config->getDeskDiscoverFlag(), "discoverable");
    m_launchAtBootBox =
        makeBox(tr("Launch Parcelora At System Boot"), config->getLunchOnBoot(), "launchAtBoot");
    m_trayBox =
        makeBox(tr("Close Button Moves Parcelora To Tray"), config->getEnableTray(), "tray");
    m_notiPopupBox = makeBox(tr("Show Notification Pop-Up"), config->getNotiPopup(), "notiPopup");
    m_contextMenuBox =
        makeBox(tr("Use mouse right click menu"), config->getEnableContext(), "contextMenu");

    // Shows the stored download path as plain text, so characters in a folder name are not read as
    // markup.
    m_pathLabel = new QLabel(config->getRecvPath(), this);
    m_pathLabel->setObjectName(QStringLiteral("recvPath"));
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setFixedSize(240, 36);
    m_pathLabel->setStyleSheet(
        QStringLiteral("QLabel {background-color: #FEFEFE; color: #C2C2C2; border:1px solid "
                       "#C2C2C2; padding-left: 10px; padding-right: 10px;} "));
    m_pathLabel->setFont(CustomFont(10.0).font());

    // The outer column stacks the Receive heading, its indented group, a gap, the separator, the
    // System heading and its group.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 20, 15, 15);
    outer->setAlignment(Qt::AlignTop);
    outer->setSpacing(13);
    outer->addWidget(SettingLooks::heading(tr("Receive"), this), 0, Qt::AlignTop);

    auto* receive = new QVBoxLayout;
    // The 29 px left margin indents each group under its heading.
    receive->setContentsMargins(29, 0, 0, 0);
    receive->addWidget(m_overwriteBox);
    receive->addWidget(m_preserveTimeBox);
    receive->addWidget(m_discoverableBox);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(10);
    pathRow->setAlignment(Qt::AlignLeft);
    pathRow->addWidget(SettingLooks::smallCaption(tr("Download Path"), this));
    pathRow->addWidget(m_pathLabel);
    // The only control on the page that writes to the settings at once, through folderPushed().
    CustomButton* change = SettingLooks::greyButton(tr("Change Folder"), this);
    change->setObjectName(QStringLiteral("changeFolder"));
    connect(change, &QPushButton::clicked, this, &SettingSettingsWidget::folderPushed);
    pathRow->addWidget(change);
    receive->addLayout(pathRow);
    outer->addLayout(receive);

    // A fixed 29 px gap between the Receive group and the separator.
    outer->addSpacing(29);
    outer->addWidget(SettingLooks::separator(this));
    outer->addWidget(SettingLooks::heading(tr("System"), this), 0, Qt::AlignTop);

    auto* system = new QVBoxLayout;
    system->setContentsMargins(29, 0, 0, 0);
    system->addWidget(m_launchAtBootBox);
    system->addWidget(m_trayBox);
    system->addWidget(m_notiPopupBox);
    system->addWidget(m_contextMenuBox);
    outer->addLayout(system);

    // A string-based connect, because the parent's type is not known here; without such a slot the
    // changes are not reported.
    if (parent && parent->metaObject()->indexOfSlot("changed()") >= 0)
        connect(this, SIGNAL(changed()), parent, SLOT(changed()));
}

SettingSettingsWidget::~SettingSettingsWidget() = default;

// Applies the shared check-box style and font, and routes every state change to stateChanged().
QCheckBox* SettingSettingsWidget::makeBox(const QString& caption, bool checked, const char* name)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QString::fromLatin1(name));
    // Set before the signal is connected: building the page changes nothing.
    box->setChecked(checked);
    box->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator:checked{image: "
        "url(:resource/setting/checkbox_checked.png);}QCheckBox::indicator:unchecked{image: "
        "url(:resource/setting/checkbox_off.png);}QCheckBox {color :#000000; }"));
    box->setFont(CustomFont(10.0).font());
    // stateChanged fires on every toggle, including a toggle that brings a box back to its stored
    // value, so the dialog may be told of a change that leaves the values as stored.
    connect(box, &QCheckBox::stateChanged, this, &SettingSettingsWidget::stateChanged);
    return box;
}

bool SettingSettingsWidget::isOverwriteChecked() const
{
    return isChecked(m_overwriteBox);
}

bool SettingSettingsWidget::isPreserveTimeChecked() const
{
    return isChecked(m_preserveTimeBox);
}

bool SettingSettingsWidget::isDiscoverableChecked() const
{
    return isChecked(m_discoverableBox);
}

bool SettingSettingsWidget::isLaunchAtBootChecked() const
{
    return isChecked(m_launchAtBootBox);
}

bool SettingSettingsWidget::isTrayChecked() const
{
    return isChecked(m_trayBox);
}

bool SettingSettingsWidget::isNotiPopupChecked() const
{
    return isChecked(m_notiPopupBox);
}

bool SettingSettingsWidget::isContextMenuChecked() const
{
    return isChecked(m_contextMenuBox);
}

bool SettingSettingsWidget::isShareLinkKeyChecked() const
{
    // m_shareLinkKeyBox is never created on this page, so this returns false.
    return isChecked(m_shareLinkKeyBox);
}

bool SettingSettingsWidget::isIeProxyChecked() const
{
    // Likewise, m_ieProxyBox is never created here, so this returns false.
    return isChecked(m_ieProxyBox);
}

QString SettingSettingsWidget::shownRecvPath() const
{
    // Returns the folder last picked or, failing that, the path stored when the page was built.
    return m_pathLabel ? m_pathLabel->text() : QString();
}

void SettingSettingsWidget::stateChanged(int)
{
    // The new state is ignored: the dialog reads every box when it stores.
    emit changed();
}

void SettingSettingsWidget::folderPushed()
{
    const QString folder = chooseFolder();
    // An empty result means no usable folder was chosen, so the stored path and the label stay as
    // they were.
    if (folder.isEmpty())
        return;
    // Stored now: Cancel does not take a new download folder back.
    GlobalConfig::instance()->setRecvPath(folder);
    m_pathLabel->setText(folder);
    emit changed();
}

QString SettingSettingsWidget::chooseFolder()
{
    // Returns the chosen folder, or an empty string when none was chosen or the choice was refused
    // with the given message.
    return RecvFolderChecker::chooseUsableFolder(this, tr("Open Directory"),
                                                 tr("Folder is unavailable for use"));
}

void SettingSettingsWidget::paintEvent(QPaintEvent* event)
{
    // Paints the whole page white before the base class and the children draw on top.
    SettingLooks::fillBackground(this, Qt::white);
    QWidget::paintEvent(event);
}
