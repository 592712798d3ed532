#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

// The program's icon in the desktop's tray, with the menu "Open" and
// "Close"; a click brings the main window back. While the icon is shown,
// closing the main window only hides it. Where the desktop has no tray, no
// icon can be seen, and closing the window ends the program.
class TrayCreator : public QObject
{
    Q_OBJECT

public:
    static TrayCreator* instance();
    // Deletes the menu, then the icon, then the object.
    static void deleteInstance();
    ~TrayCreator() override;

    // Shows a new icon when ENABLETRAY is on (replacing one shown already).
    void create();
    // Removes the icon; the menu stays for the next one.
    void destroyTrayIcon();
    // The icon exists and the desktop shows it.
    bool isVisible() const;

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu.get(); }

public slots:
    void openPushed();
    void closePushed();
    void slotActivated(QSystemTrayIcon::ActivationReason reason);

private:
    TrayCreator() = default;

    QSystemTrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;

    static std::unique_ptr<TrayCreator> s_instance;
};
