#pragma once

#include <QObject>

// Registers or authenticates the device with the service and reports its
// profile: once at start and again after a profile change. What the update
// reports on its way (new device credentials, a proxy refusal) is the task
// bridge's business.
class AuthUpdater : public QObject
{
    Q_OBJECT

public:
    static AuthUpdater* instance();
    static void deleteInstance();

    void startTask();
    // Starts the update; false when the program is already quitting.
    bool run();

signals:
    void signalFinished();

public slots:
    void recvSigFinish(const int& state);
    void recvSigError(const int& state);

private:
    AuthUpdater() = default;

    static AuthUpdater* s_instance;
};
