#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <memory>

class TransferFlow;

// Ends the program in an orderly way: asks whether running transfers may be
// cancelled, stops them, waits until they have stopped and closes the main
// window, which ends the event loop. A transfer that does not stop within
// the limit is stopped hard (its task cancelled and joined) and still gets
// its history entry. GUI thread only.
class SafeAppCloser : public QObject
{
    Q_OBJECT

public:
    enum Answer
    {
        NoTransferRuns = 0,
        CancelAgreed = 1,
        CancelDeclined = 2,
    };

    static SafeAppCloser* instance();
    static void deleteInstance();
    ~SafeAppCloser() override;

    // 0 when no transfer runs (nothing asked), 1 when the user agreed to
    // cancel them, 2 when the user declined.
    static int askCancelTransfers();
    // A transfer runs while its card is shown (in a device room or the
    // shared-links view).
    static bool isTransferring();
    // Every running transfer is cancelled without a question.
    static void stopAllTransfers();

    // Stops every transfer and closes the main window once they stopped.
    void stopAllAndClose();
    // The same without the event loop, for a process that ends when this
    // returns: the transfers are stopped and recorded by then.
    void stopAllAndCloseNow();
    bool isClosing() const { return m_closing; }

public slots:
    void waitAllStopAndClose();

private:
    SafeAppCloser() = default;

    static QList<TransferFlow*> runningFlows();
    // Cancels and joins the tasks of the transfers still running and lets
    // their ends (history entries included) be handled now.
    static void stopHard();
    static void closeMainWindow();
    void scheduleCheck();

    bool m_closing = false;
    QElapsedTimer m_waiting;

    static std::unique_ptr<SafeAppCloser> s_instance;
};
