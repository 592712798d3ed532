#pragma once

#include <QObject>

class QTimer;

// Logs in again with the stored account while the log-in at start has not
// succeeded: every LogInRetry, at most MaxTries times, and for good no more
// once a tick finds the user logged in or no stored account.
class LogInChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxTries = 10;

    static LogInChecker* instance();
    static void deleteInstance();

    void start();
    bool isRunning() const;

public slots:
    void check();

private:
    LogInChecker() = default;

    QTimer* m_timer = nullptr;
    int m_triesLeft = MaxTries;

    static LogInChecker* s_instance;
};
