#pragma once

#include "NotificationInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class Toast;

// Shows a desktop card for each pushed key while NOTIPOPUP is on: at most
// three at once, stacked upwards from the bottom right of the primary
// screen, the oldest lowest. Never shown itself; it owns the cards.
class ToastManager : public QWidget
{
    Q_OBJECT

public:
    static ToastManager* instance();
    static void deleteInstance();
    ~ToastManager() override;

    void addToast(const NotificationInfo& record);
    void removeToast(const QString& key);
    // The cards shown, oldest first.
    QList<Toast*> toasts() const { return m_toasts; }

signals:
    // A card was clicked: the device list should select the sender and the
    // rooms panel show its room.
    void deviceRequested(const QString& devId);

public slots:
    void recvRemovedToast(const QString& key);

private:
    ToastManager();

    void layoutToasts();
    void dropToast(int index);

    const int m_limit = 3;
    QList<Toast*> m_toasts;

    static std::unique_ptr<ToastManager> s_instance;
};
