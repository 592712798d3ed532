#pragma once

#include <QObject>

class LogInOutManager;

// Runs one log-in request for the manager and tells it the outcome.
class LoginTaskWidget : public QObject
{
    Q_OBJECT

public:
    explicit LoginTaskWidget(LogInOutManager* manager);

    void logIn(const QString& userId, const QString& password);

signals:
    void sendSigLogIn();
    void sendSigLogOut();

public slots:
    void recvSigFinish(const int& state);
    // The failure is followed by its final state, which decides.
    void recvSigError(const int& state);
};
