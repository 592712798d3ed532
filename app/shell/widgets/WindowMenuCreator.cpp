/*
 * Provides a process-wide creator that builds a menu bar with a Window menu whose actions act on
 * the registered main window through MainWindowLink. The actions belong to the creator, not to the
 * bar, and are kept in fields that the accessors return. Each time the menu opens, aboutToShow
 * enables or disables the window actions from the window's current state. Each action's slot looks
 * up the main window or its link at click time and does nothing when none is registered.
 */
#include "WindowMenuCreator.h"

#include "MainWindowLink.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

std::unique_ptr<WindowMenuCreator> WindowMenuCreator::s_instance;

// Created on first use; after deleteInstance, the next call starts with no actions until
// createMenuBar runs again.
WindowMenuCreator* WindowMenuCreator::instance()
{
    if (!s_instance)
        s_instance.reset(new WindowMenuCreator());
    return s_instance.get();
}

void WindowMenuCreator::deleteInstance()
{
    s_instance.reset();
}

WindowMenuCreator::WindowMenuCreator() : QObject(nullptr) {}

WindowMenuCreator::~WindowMenuCreator() = default;

QMenuBar* WindowMenuCreator::createMenuBar()
{
    auto* bar = new QMenuBar(nullptr);
    QMenu* menu = bar->addMenu(tr("Window"));
    // The menu's states are refreshed on each opening instead of following the window's changes.
    connect(menu, SIGNAL(aboutToShow()), this, SLOT(aboutToShow()));

    // Parented to this creator, so the actions outlive the bar; a second createMenuBar call
    // replaces the fields with new actions, and the older ones stay children of this.
    m_minimizeAction = new QAction(tr("Minimize"), this);
    m_minimizeAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    // Application context: Ctrl+M minimises the main window from any window of the program.
    m_minimizeAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_minimizeAction, SIGNAL(triggered()), this, SLOT(minimizePushed()));
    menu->addAction(m_minimizeAction);

    m_closeAction = new QAction(tr("Close"), this);
    m_closeAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    // Widget context: Ctrl+W acts only while the widget holding this action has the focus.
    m_closeAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_closeAction, SIGNAL(triggered()), this, SLOT(closePushed()));
    menu->addAction(m_closeAction);

    m_zoomAction = new QAction(tr("Zoom"), this);
    connect(m_zoomAction, SIGNAL(triggered()), this, SLOT(zoomPushed()));
    menu->addAction(m_zoomAction);

    menu->addSeparator();
    m_bringAllAction = new QAction(tr("Bring All To Front"), this);
    connect(m_bringAllAction, SIGNAL(triggered()), this, SLOT(bringAllPushed()));
    menu->addAction(m_bringAllAction);

    menu->addSeparator();
    m_appNameAction = new QAction(tr("Parcelora"), this);
    // Checkable so that the menu can tick it while the main window is shown; aboutToShow sets the
    // tick.
    m_appNameAction->setCheckable(true);
    connect(m_appNameAction, SIGNAL(triggered()), this, SLOT(appNamePushed()));
    menu->addAction(m_appNameAction);
    return bar;
}

void WindowMenuCreator::aboutToShow()
{
    const QWidget* window = MainWindowLink::mainWindow();
    // No window, a hidden one, or a minimised one disables minimise, close and zoom, and clears
    // the tick; Bring All To Front is left enabled to get the window back.
    const bool enabled = window && !window->isHidden() && !window->isMinimized();
    // The fields are null until createMenuBar has run, so each is checked.
    if (m_minimizeAction)
        m_minimizeAction->setEnabled(enabled);
    if (m_closeAction)
        m_closeAction->setEnabled(enabled);
    if (m_zoomAction)
        m_zoomAction->setEnabled(enabled);
    if (m_appNameAction)
        m_appNameAction->setChecked(enabled);
}

void WindowMenuCreator::minimizePushed()
{
    if (QWidget* window = MainWindowLink::mainWindow())
        window->showMinimized();
}

void WindowMenuCreator::zoomPushed()
{
    if (QWidget* window = MainWindowLink::mainWindow())
        window->showMaximized();
}

void WindowMenuCreator::closePushed()
{
    // Closing goes through the link so that running work is stopped before the program closes.
    if (MainWindowLink* link = MainWindowLink::current())
        link->stopAllAndClose();
}

void WindowMenuCreator::bringAllPushed()
{
    if (MainWindowLink* link = MainWindowLink::current())
        link->showAndActivate();
}

void WindowMenuCreator::appNamePushed()
{
    // Choosing the program's entry brings the window forward exactly as Bring All To Front does.
    if (MainWindowLink* link = MainWindowLink::current())
        link->showAndActivate();
}
