#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMenuBar;

// Builds a menu bar with the standard "Window" menu for the main window.
class WindowMenuCreator : public QObject
{
    Q_OBJECT

public:
    static WindowMenuCreator* instance();
    static void deleteInstance();
    ~WindowMenuCreator() override;

    // A new menu bar without parent; the caller owns it.
    QMenuBar* createMenuBar();

    QAction* minimizeAction() const { return m_minimizeAction; }
    QAction* closeAction() const { return m_closeAction; }
    QAction* zoomAction() const { return m_zoomAction; }
    QAction* bringAllAction() const { return m_bringAllAction; }
    QAction* appNameAction() const { return m_appNameAction; }

public slots:
    void minimizePushed();
    void aboutToShow();
    void closePushed();
    void zoomPushed();
    void bringAllPushed();
    void appNamePushed();

private:
    WindowMenuCreator();

    QAction* m_minimizeAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_zoomAction = nullptr;
    QAction* m_bringAllAction = nullptr;
    QAction* m_appNameAction = nullptr;

    static std::unique_ptr<WindowMenuCreator> s_instance;
};
