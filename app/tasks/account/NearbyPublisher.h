#pragma once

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
    // AppDelays::ServiceFarewellLimit to take the close request.
    void close();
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

    std::unique_ptr<TaskBase> m_task;
    QTimer* m_timer;
    int m_interval = InitialInterval;
    bool m_published = false;

    static NearbyPublisher* s_instance;
};
