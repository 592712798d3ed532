#pragma once

#include <QObject>
#include <QString>

class LoginTaskWidget;
class LogoutTaskWidget;

// The program's one log-in state. Log-ins and log-outs run as service tasks
// through the two runners; every outcome is reported with sendLogState.
// The user's password is kept in memory only, for the settings page.
class LogInOutManager : public QObject
{
    Q_OBJECT

public:
    static LogInOutManager* instance();
    static void deleteInstance();

    // Ignored while logged in; a second call while one is pending starts a
    // second log-in.
    void logIn(const QString& userId, const QString& password);
    // Ignored while logged out.
    void logOut();
    // Logged out at once, without asking the service (the account is gone).
    void forceLogOut();

    bool isLogIn() const { return m_loggedIn; }
    QString userId() const { return m_userId; }
    QString password() const { return m_password; }

signals:
    void sendLogState(bool logged);

public slots:
    void recvSigLogIn();
    void recvSigLogOut();

private:
    LogInOutManager();

    bool m_loggedIn = false;
    LoginTaskWidget* m_loginTask;
    LogoutTaskWidget* m_logoutTask;
    QString m_userId;
    QString m_password;

    static LogInOutManager* s_instance;
};
