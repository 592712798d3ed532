#pragma once

#include <QObject>

#include <functional>

class QTimer;

// Reads what the window shows from the history database again, a while
// later, for as long as another program holds the file locked: what could
// not be read then fills in once the lock goes, without a click. The read
// shows what it got, and keeps what is shown where it got nothing.
class LockedReadRetry : public QObject
{
public:
    LockedReadRetry(std::function<void()> read, QObject* parent);

    // Reads now; when a statement of the read met a lock, reads again later,
    // and so on until a read went through whole.
    void run();
    // Reads once later, however often asked meanwhile.
    void runLater();

    // Whether no statement of the read met a lock.
    static bool readWhole(const std::function<void()>& read);

private:
    std::function<void()> m_read;
    QTimer* m_timer;
};
