#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the session or a terminal ending the program)
// as a signal on the GUI thread, so that the program closes the orderly way
// instead of dying with its transfers unrecorded. One per process.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    TerminationWatcher();
    ~TerminationWatcher() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested();

private slots:
    void readSignal();

private:
    QSocketNotifier* m_notifier = nullptr;
};
