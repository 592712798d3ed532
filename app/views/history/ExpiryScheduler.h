#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

// Fires expired() once when a moment has passed. Qt's timers count in 32-bit
// milliseconds, so a moment further away than that is reached in steps.
class ExpiryScheduler : public QObject
{
    Q_OBJECT

public:
    explicit ExpiryScheduler(QObject* parent);

    // Replaces an earlier moment. A moment already past fires on the next
    // turn of the event loop.
    void schedule(const QDateTime& when);
    void stop();

signals:
    void expired();

private slots:
    void step();

private:
    QDateTime m_when;
    QTimer m_timer;
};
