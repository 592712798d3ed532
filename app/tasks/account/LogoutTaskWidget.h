#pragma once

#include <QObject>

class LogInOutManager;

// Runs one log-out request for the manager. Only a log-out the service
// confirmed changes the state; a failed one leaves the program logged in.
class LogoutTaskWidget : public QObject
{
    Q_OBJECT

public:
    explicit LogoutTaskWidget(LogInOutManager* manager);

    void logOut();

signals:
    void sendSigLogOut();

public slots:
    void recvSigFinish(const int& state);
    void recvSigError(const int& state);
};
