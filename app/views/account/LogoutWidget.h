#pragma once

#include <QPoint>
#include <QWidget>

class CustomButton;

// The account menu of the device panel's header: "Settings", and "Log Out"
// or "Log In" by the log-in state when it was opened. It closes on any
// choice and when it loses the focus.
class LogoutWidget : public QWidget
{
    Q_OBJECT

public:
    LogoutWidget(const QPoint& pos, QWidget* parent);

    void popUp();

signals:
    // The settings dialog is the main window's; it opens it on this.
    void sendSigSettings();

public slots:
    void settingPushed();
    void logoutPushed();
    void loginPushed();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CustomButton* makeEntry(const QString& icon, const QString& text);

    QPoint m_pos;
};
