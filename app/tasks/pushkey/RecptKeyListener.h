#pragma once

#include "NotificationInfo.h"
#include "RecptKeyInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;
class SleepWatcher;
class TaskBase;

// Keeps one push-listener task alive while the main window lives, so that
// keys other devices push here arrive without being typed. A tick (once a
// minute) replaces an ended task; after a task ended in failure the next
// ticks are skipped, more of them after each failure in a row; a wake from
// sleep replaces the task at once.
//
// Each pushed key is looked up; its details become a resume offer on a
// matching history entry, or a NOTIFICATION row with a card in the sender's
// room and a desktop toast. The views hear of those through the signals
// below, which the main window connects to the rooms panel and the toasts.
//
// GUI thread only.
class RecptKeyListener : public QObject
{
    Q_OBJECT

public:
    static RecptKeyListener* instance();
    // Stops the ticks first, then cancels and joins the task.
    static void deleteInstance();
    ~RecptKeyListener() override;

    void start();
    // Replaces the task at once, whatever the back-off says.
    void restart();
    void resetSkip();
    void addShareLinkDevice(const QString& devId, const QString& key);

    int skipCount() const { return m_skipCount; }
    int skipAmount() const { return m_skipAmount; }
    TaskBase* task() const { return m_task.get(); }
    SleepWatcher* sleepWatcher() const { return m_sleepWatcher; }

signals:
    void sendSigRecvDoneKey(const QString& key);
    void sendSigResume(const QString& key, const QString& peerDev, const QString& comment,
                       const QDateTime& expTime);

    // For the rooms panel: a new notification row of the peer, and a stored
    // one that was refreshed.
    void notificationAdded(const QString& peerDev, int id);
    void notificationUpdated(const QString& peerDev, int id);
    // For the desktop toasts.
    void toastRequested(const NotificationInfo& record);
    // For the device list and the rooms: a device that received one of this
    // device's share links, the time its room should page back to, and the
    // history entry it should show.
    void shareLinkDeviceAdded(const QString& devId);
    void historyLoadRequested(const QString& devId, const QDateTime& until);
    void historyItemAdded(const QString& devId, int mainId);

public slots:
    void recvSigFinish(const int& state);
    void recvSigError(const int& state);
    void recvSigRecvKey(const QString& key);
    void recvSigRecvDoneKey(const QString& key, const QString& devId);
    void recvSigRecptKeyInfo(const RecptKeyInfo& keyInfo);
    void checkAndRun();

private:
    RecptKeyListener();

    void startNewTask();
    // The tick after the ended task is gone: counts a skip down or starts a
    // task where none runs.
    void skipOrStart();
    void stopTask();
    void showNotification(const RecptKeyInfo& keyInfo);

    std::unique_ptr<TaskBase> m_task;
    QTimer* m_timer = nullptr;
    SleepWatcher* m_sleepWatcher = nullptr;
    int m_skipCount = 0;
    int m_skipAmount = 3;

    static std::unique_ptr<RecptKeyListener> s_instance;
};
