/*
 * Shows a small frameless pop-up window with two entries: "Settings", and then "Log Out" or "Log
 * In". The second entry is chosen once, in the constructor, from LogInOutManager::isLogIn, so it
 * does not change while the pop-up is open. popUp shows the window, moves it to the position given
 * at construction and gives it the focus. Losing the focus, or choosing an entry, closes it.
 */
#include "LogoutWidget.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "LoginPopUpWidget.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// All four text colours passed to each entry are this one grey, so the entry text keeps its colour
// in every button state.
const QColor EntryText(0x45, 0x45, 0x45);
} // namespace

LogoutWidget::LogoutWidget(const QPoint& pos, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_pos(pos)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(172, 87);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);

    CustomButton* settings = makeEntry(QStringLiteral("settings"), tr("Settings"));
    settings->setObjectName(QStringLiteral("settings"));
    connect(settings, &QPushButton::clicked, this, &LogoutWidget::settingPushed);
    column->addWidget(settings);

    if (LogInOutManager::instance()->isLogIn()) {
        CustomButton* logout = makeEntry(QStringLiteral("logout"), tr("Log Out"));
        logout->setObjectName(QStringLiteral("logout"));
        connect(logout, &QPushButton::clicked, this, &LogoutWidget::logoutPushed);
        column->addWidget(logout);
    } else {
        CustomButton* login = makeEntry(QStringLiteral("login"), tr("Log In"));
        login->setObjectName(QStringLiteral("login"));
        connect(login, &QPushButton::clicked, this, &LogoutWidget::loginPushed);
        column->addWidget(login);
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
}

CustomButton* LogoutWidget::makeEntry(const QString& icon, const QString& text)
{
    // The icon name picks a normal picture and a focus picture from the same resource folder.
    auto* entry =
        new CustomButton(QStringLiteral(":/resource/master/%1_normal.png").arg(icon),
                         QStringLiteral(":/resource/master/%1_focus.png").arg(icon), this);
    entry->setTextPixmaps(text, CustomFont(10).font(), EntryText, EntryText, EntryText, EntryText,
                          Qt::AlignRight, -135);
    entry->setFocusPolicy(Qt::NoFocus);
    return entry;
}

void LogoutWidget::popUp()
{
    show();
    raise();
    // The window is placed after show, at the stored position, keeping its fixed size of 172 by
    // 87.
    setGeometry(m_pos.x(), m_pos.y(), width(), height());
    activateWindow();
    setFocus();
}

void LogoutWidget::focusOutEvent(QFocusEvent* event)
{
    // Any loss of focus closes the pop-up, including a click outside it.
    QWidget::focusOutEvent(event);
    close();
}

void LogoutWidget::settingPushed()
{
    // Closes first, then emits, so the pop-up is gone before the settings open.
    close();
    emit sendSigSettings();
}

void LogoutWidget::logoutPushed()
{
    close();
    LogInOutManager::instance()->logOut();
    // Forgotten at once, even when the service does not confirm the log-out:
    // the automatic log-in stops for good.
    GlobalConfig::instance()->removeUserId();
    // The stored address and password are removed whatever the outcome of logOut.
    GlobalConfig::instance()->removeUserPassword();
}

void LogoutWidget::loginPushed()
{
    close();
    // exec blocks until the dialog is closed. The dialog is the shared singleton; it is created
    // without a parent if it does not exist yet.
    LoginPopUpWidget::instance()->exec();
}

void LogoutWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A white rounded rectangle with radius 5, and a light grey line at half the height (43 of 87
    // pixels) that separates the two entries.
    painter.drawRoundedRect(rect(), 5, 5);
    painter.setPen(QColor(233, 233, 233));
    painter.drawLine(0, height() / 2, width(), height() / 2);
    QWidget::paintEvent(event);
}
