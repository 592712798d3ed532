#include "MainWidget.h"

#include "AuthUpdater.h"
#include "DimEffect.h"
#include "FirewallManager.h"
#include "GASender.h"
#include "GlobalConfig.h"
#include "ListShortcutManager.h"
#include "LogInChecker.h"
#include "LogInOutManager.h"
#include "LogStream.h"
#include "LoginPopUpWidget.h"
#include "MainPanels.h"
#include "NearbyPublisher.h"
#include "PanelSplitter.h"
#include "RecptKeyListener.h"
#include "RecvFolderChecker.h"
#include "SafeAppCloser.h"
#include "TaskManager.h"
#include "ToastManager.h"
#include "TrayCreator.h"
#include "UpdateChecker.h"
#include "UserInfoWidget.h"
#include "WinTaskBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>

MainWidget* MainWidget::s_instance = nullptr;

MainWidget* MainWidget::instance(QWidget* parent)
{
    if (!s_instance) {
        // Published only once built: nothing inside the constructor may
        // reach the window through here.
        auto* window = new MainWidget(parent);
        s_instance = window;
        MainWindowLink::install(window);
    }
    return s_instance;
}

MainWidget* MainWidget::existing()
{
    return s_instance;
}

void MainWidget::deleteInstance()
{
    delete s_instance;
}

MainWidget::MainWidget(QWidget* parent) : QWidget(parent)
{
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W"), QKeySequence::NativeText),
                                   this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &MainWidget::recvSigClose);
    initLayout();
    startServices();
}

MainWidget::~MainWidget()
{
    if (MainWindowLink::current() == this)
        MainWindowLink::install(nullptr);
    if (s_instance == this)
        s_instance = nullptr;
    // A window deleted without a close still leaves its services stopped.
    stopServices();
}

void MainWidget::initLayout()
{
    setMinimumSize(DefaultWidth, DefaultHeight);

    m_splitter = new PanelSplitter(this);
    if (MainPanels* panels = MainPanels::current()) {
        m_splitter->addWidget(panels->deviceList(this));
        m_splitter->addWidget(panels->rooms(this));
        m_splitter->setCollapsible(0, false);
        m_splitter->setCollapsible(1, false);
        m_splitter->setStretchFactor(0, 1);
        m_splitter->setStretchFactor(1, 4);
    }
    m_splitter->setHandleWidth(6);

    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_splitter, 0, 0);
    grid->addWidget(createDimEffect(), 0, 0);
    setLayout(grid);

    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect();
    setGeometry((screen.width() - DefaultWidth) / 2, (screen.height() - DefaultHeight) / 2,
                DefaultWidth, DefaultHeight);
}

DimEffect* MainWidget::createDimEffect()
{
    delete m_dimEffect;
    m_dimEffect = new DimEffect(QColor(0, 0, 0, 153), nullptr);
    m_dimEffect->hide();
    return m_dimEffect;
}

void MainWidget::setDimmed(bool on)
{
    if (!m_dimEffect)
        return;
    m_dimEffect->setVisible(on);
    if (on)
        m_dimEffect->raise();
}

bool MainWidget::isDimmed() const
{
    return m_dimEffect && !m_dimEffect->isHidden();
}

void MainWidget::startServices()
{
    MainPanels* panels = MainPanels::current();
    if (panels)
        panels->initRooms();
    LoginPopUpWidget::instance(this)->reset();
    connect(RecptKeyListener::instance(), &RecptKeyListener::toastRequested,
            ToastManager::instance(), &ToastManager::addToast);
    WinTaskBar::instance()->init();
    if (panels)
        panels->connectPanels();
    ListShortcutManager::instance()->install(this);
    // A window that is never shown (a start to the tray) has no first paint
    // to wait for.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            startDeferredServices();
    });
}

void MainWidget::startDeferredServices()
{
    if (m_deferredStarted || m_servicesStopped)
        return;
    m_deferredStarted = true;
    emit deferredStartBegins();
    // Its request waits in a loop of its own: it comes after the first paint
    // too.
    UpdateChecker::instance()->check(this);
    // The list is filled before anything that answers into it is asked.
    if (MainPanels* panels = MainPanels::current())
        panels->initDeviceList();
    LogStream(2) << QStringLiteral("device list loaded");
    GlobalConfig* config = GlobalConfig::instance();
    if (config->hasUserAccount())
        LogInOutManager::instance()->logIn(config->getUserId(), config->getUserPassword());
    RecptKeyListener::instance()->start();
    if (config->getDeskDiscoverFlag())
        NearbyPublisher::instance()->start();
    LogInChecker::instance()->start();
}

void MainWidget::stopServices()
{
    if (m_servicesStopped)
        return;
    m_servicesStopped = true;
    // However the program goes, the transfers still running end here and
    // are recorded, while their cards still exist; each one's farewell to
    // its transfer server is short.
    SafeAppCloser::stopAllNow();
    // Every task of the program is told to stop before the first wait for
    // one: a task still retrying against a service that does not answer
    // would hold up the others (the device's registration is taken in turn)
    // and what the program still says to the service on its way out.
    TaskManager::cancelAll();
    ToastManager::deleteInstance();
    RecptKeyListener::deleteInstance();
    LogInOutManager::instance()->logOut();
    UserInfoWidget::deleteInstance();
    LoginPopUpWidget::deleteInstance();
    NearbyPublisher::deleteInstance();
    AuthUpdater::deleteInstance();
    WinTaskBar::deleteInstance();
    if (MainPanels* panels = MainPanels::current())
        panels->deletePanels();
    RecvFolderChecker::deleteInstance();
    ListShortcutManager::deleteInstance();
    LogInChecker::deleteInstance();
}

void MainWidget::recvSigClose()
{
    close();
}

void MainWidget::checkUpdateDone(bool updateAccepted)
{
    if (!updateAccepted)
        FirewallManager::instance()->check();
}

void MainWidget::stopAllAndClose()
{
    SafeAppCloser::instance()->stopAllAndClose();
}

void MainWidget::showAndActivate()
{
    QApplication::setActiveWindow(this);
    if (!isVisible()) {
        show();
    } else if (isMinimized()) {
        showNormal();
        raise();
    }
    activateWindow();
}

void MainWidget::moveEvent(QMoveEvent* event)
{
    if (MainPanels* panels = MainPanels::current())
        panels->hideShareView();
    QWidget::moveEvent(event);
}

void MainWidget::closeEvent(QCloseEvent* event)
{
    SafeAppCloser* closer = SafeAppCloser::instance();
    if (!closer->isClosing()) {
        if (TrayCreator::instance()->isVisible()) {
            hide();
            event->ignore();
            return;
        }
        switch (SafeAppCloser::askCancelTransfers()) {
        case SafeAppCloser::NoTransferRuns:
            break;
        case SafeAppCloser::CancelAgreed:
            event->ignore();
            closer->stopAllAndClose();
            return;
        default:
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
    emit closing();
    LogStream(2) << QStringLiteral("main window closed");
    stopServices();
    emit closed();
}

void MainWidget::showEvent(QShowEvent* event)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        LogStream(2) << QStringLiteral("main window shown");
    }
    GASender::instance()->sendScreenView(QStringLiteral("main"));
    QWidget::showEvent(event);
}

void MainWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_paintedOnce) {
        m_paintedOnce = true;
        LogStream(2) << QStringLiteral("main window painted");
        QTimer::singleShot(0, this, &MainWidget::startDeferredServices);
    }
}

void MainWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        GASender::instance()->sendScreenView(QStringLiteral("main"));
    QWidget::changeEvent(event);
}
