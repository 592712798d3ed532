/*
 * Declares the header widget that exists once: it is made only through instance(), and
 * deleteInstance() or the destructor clears the static pointer. updateInfo rereads the name and
 * the picture; profileName keeps the full name, while shownName is the elided label text.
 */
#pragma once

#include "LogoutWidget.h"

#include <QPointer>
#include <QWidget>

class CustomClippedPixmap;
class QLabel;

// The device panel header's profile: the small round picture and the
// profile name; a click opens the account menu.
class UserInfoWidget : public QWidget
{
    Q_OBJECT

public:
    static UserInfoWidget* instance(QWidget* parent = nullptr);
    static void deleteInstance();
    ~UserInfoWidget() override;

    void updateInfo();
    void updatePicture();
    QString profileName() const { return m_profileName; }
    QString shownName() const;
    QPixmap shownPixmap() const;
    LogoutWidget* menu() const { return m_menu; }

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit UserInfoWidget(QWidget* parent);

    QLabel* m_name;
    QString m_profileName;
    CustomClippedPixmap* m_picture;
    // Turns null by itself when the menu is destroyed elsewhere.
    QPointer<LogoutWidget> m_menu;

    static UserInfoWidget* s_instance;
};
