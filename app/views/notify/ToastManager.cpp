#include "ToastManager.h"

#include "GlobalConfig.h"
#include "Toast.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int RightGap = 6;
constexpr int BottomGap = 10;
constexpr int Gap = 12;

} // namespace

std::unique_ptr<ToastManager> ToastManager::s_instance;

ToastManager::ToastManager() : QWidget(nullptr) {}

ToastManager::~ToastManager()
{
    qDeleteAll(m_toasts);
    m_toasts.clear();
}

ToastManager* ToastManager::instance()
{
    if (!s_instance)
        s_instance.reset(new ToastManager);
    return s_instance.get();
}

void ToastManager::deleteInstance()
{
    s_instance.reset();
}

void ToastManager::addToast(const NotificationInfo& record)
{
    if (!GlobalConfig::instance()->getNotiPopup())
        return;
    while (m_toasts.size() >= m_limit)
        dropToast(0);
    auto* toast = new Toast(record, this);
    connect(toast, &Toast::clicked, this, &ToastManager::deviceRequested);
    m_toasts.append(toast);
    layoutToasts();
}

void ToastManager::removeToast(const QString& key)
{
    for (int i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts.at(i)->key() == key) {
            dropToast(i);
            layoutToasts();
            return;
        }
    }
}

void ToastManager::recvRemovedToast(const QString& key)
{
    removeToast(key);
}

void ToastManager::dropToast(int index)
{
    // The card may be the one whose signal brought us here: it goes once
    // control is back in the event loop.
    Toast* toast = m_toasts.takeAt(index);
    toast->hide();
    toast->disconnect(this);
    toast->deleteLater();
}

void ToastManager::layoutToasts()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Within the area's own origin, so that a primary screen that does not
    // start at (0, 0) keeps the cards on it.
    const QRect area = screen->availableGeometry();
    // Oldest lowest; a card that needs more height than the usual one pushes
    // the newer ones up by what it needs.
    int bottom = area.bottom() - BottomGap;
    for (Toast* toast : qAsConst(m_toasts)) {
        toast->move(area.right() - RightGap - toast->width() + 1, bottom - toast->height() + 1);
        toast->show();
        toast->raise();
        bottom -= toast->height() + Gap;
    }
}
