#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <memory>

class TransferFlow;

// Ends the program in an orderly way: asks whether running transfers may be
// cancelled, stops them, waits until they have stopped, ends the event loops
// and closes the main window. Whatever way the program goes, the transfers
// still running then are stopped hard (their tasks cancelled and joined) and
// still get their history entries, here. GUI thread only.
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

    // 0 when no transfer moves bytes (nothing asked), 1 when the user agreed
    // to cancel them, 2 when the user declined.
    static int askCancelTransfers();
    // A transfer runs while its card is shown (in a device room or the
    // shared-links view).
    static bool isTransferring();
    // Whether a running transfer is not yet at its end: one whose history
    // entry is all that is left of it is not.
    static bool movesBytes();
    // Every running transfer is cancelled without a question.
    static void stopAllTransfers();

    // Stops every transfer and closes the main window once they stopped.
    // Asked while a box or a wait runs a loop of its own, it ends every loop
    // and leaves the window's close to closeWindowAfterLoops.
    void stopAllAndClose();
    // The same without the event loop, for a process that ends when this
    // returns: the transfers are stopped and recorded by then.
    void stopAllAndCloseNow();
    bool isClosing() const { return m_closing; }
    // The window's close that waited for the loops to end; called once the
    // main loop has returned (or was never entered).
    void closeWindowAfterLoops();

    // Every transfer still running is stopped as by the user, its task
    // cancelled and joined, and its end handled and written to the history
    // now. Every way out of the program passes here while the transfers'
    // cards still exist (the main window's services stop).
    static void stopAllNow();

signals:
    // The closing flag was set: the program is on its way out.
    void closingBegins();

public slots:
    void waitAllStopAndClose();

private:
    SafeAppCloser() = default;

    static QList<TransferFlow*> runningFlows();
    static bool runsInANestedLoop();
    static void closeWindow();
    void closeMainWindow();
    void setClosing();
    void scheduleCheck();

    bool m_closing = false;
    bool m_windowCloseWaits = false;
    QElapsedTimer m_closeBegan;

    static std::unique_ptr<SafeAppCloser> s_instance;
};
