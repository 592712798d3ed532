#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class QTimer;
class TaskBase;

// Makes the device visible to nearby searches of devices on the same
// network: publishes, then publishes again after the interval the service
// answered (or the last one it had, after a failure), until it is deleted,
// which withdraws the device with a close request.
class NearbyPublisher : public QObject
{
    Q_OBJECT

public:
    // Seconds until the next publish before the service has named any.
    static constexpr int InitialInterval = 36000;

    static NearbyPublisher* instance();
    // Sends the close request (waiting a short while for it), then deletes
    // the publisher.
    static void deleteInstance();
    ~NearbyPublisher() override;

    void start();
    void publish();
    void stopTask();
    // Stops publishing and withdraws the device; the service gets
    // AppDelays::ServiceFarewellLimit to take the close request, counted
    // from the withdrawal's beginning.
    void close();
    // The program is on its way out: the existing publisher stops
    // publishing and begins the withdrawal without waiting for it, so that
    // the service's time for it runs while the transfers stop.
    static void beginWithdrawal();
    bool isPublished() const { return m_published; }
    int interval() const { return m_interval; }
    // Milliseconds the pending re-publish waits in all; -1 when none is pending.
    int nextPublishDelay() const;

public slots:
    void slotTimer();
    void recvSigFinish(const int& detailedState);
    // Errors end in a failed finish, which decides.
    void recvSigError(const int& state);

private:
    NearbyPublisher();

    void startClose();

    std::unique_ptr<TaskBase> m_task;
    // The close request, from the withdrawal's beginning on.
    std::unique_ptr<TaskBase> m_closeTask;
    QElapsedTimer m_closeBegan;
    QTimer* m_timer;
    int m_interval = InitialInterval;
    bool m_published = false;

    static NearbyPublisher* s_instance;
};
