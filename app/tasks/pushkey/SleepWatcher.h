#pragma once

#include <QObject>

// Tells when the machine has woken from sleep: logind announces
// PrepareForSleep(true) before and PrepareForSleep(false) after a sleep on the
// system bus. Without a system bus nothing is ever announced; tests call
// prepareForSleep themselves.
class SleepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatcher(QObject* parent = nullptr);

signals:
    void resumed();

public slots:
    void prepareForSleep(bool goingToSleep);
};
