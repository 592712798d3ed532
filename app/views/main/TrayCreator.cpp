#include "TrayCreator.h"

#include "GlobalConfig.h"
#include "MainWidget.h"
#include "SafeAppCloser.h"

#include <QFont>
#include <QIcon>
#include <QMenu>

std::unique_ptr<TrayCreator> TrayCreator::s_instance;

TrayCreator* TrayCreator::instance()
{
    if (!s_instance)
        s_instance.reset(new TrayCreator);
    return s_instance.get();
}

void TrayCreator::deleteInstance()
{
    if (!s_instance)
        return;
    s_instance->m_trayMenu.reset();
    s_instance->destroyTrayIcon();
    s_instance.reset();
}

TrayCreator::~TrayCreator()
{
    // The icon refers to the menu; it goes first.
    destroyTrayIcon();
}

void TrayCreator::create()
{
    if (!GlobalConfig::instance()->getEnableTray())
        return;
    destroyTrayIcon();
    m_trayIcon =
        new QSystemTrayIcon(QIcon(QStringLiteral(":/resource/common/application.ico")), this);
    if (!m_trayMenu) {
        m_trayMenu = std::make_unique<QMenu>();
        m_trayMenu->setTitle(tr("Menu"));
        m_trayMenu->addAction(tr("Open"), this, &TrayCreator::openPushed);
        m_trayMenu->addAction(tr("Close"), this, &TrayCreator::closePushed);
    }
    m_trayIcon->setContextMenu(m_trayMenu.get());
    // The desktop's own menu font; Qt has already taken it from the platform
    // theme.
    m_trayMenu->setFont(QFont());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayCreator::slotActivated);
    m_trayIcon->show();
}

void TrayCreator::destroyTrayIcon()
{
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

bool TrayCreator::isVisible() const
{
    // Without a tray on the desktop the icon exists but nobody sees it: the
    // window must not disappear into it.
    return m_trayIcon && m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayCreator::openPushed()
{
    MainWidget::instance()->showAndActivate();
}

void TrayCreator::closePushed()
{
    if (SafeAppCloser::askCancelTransfers() == SafeAppCloser::CancelDeclined)
        return;
    SafeAppCloser::instance()->stopAllAndClose();
}

void TrayCreator::slotActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
        openPushed();
}
