#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>
#include <memory>

class PowerEvents;
class SessionEndQuery;

// The application's answers to the system's power and session events. The
// native messages that carry them elsewhere do not exist here: the machine's
// wake comes from PowerEvents and the session's question before it ends from
// SessionEndQuery. The program's parts that act on them (the push-key
// listener, the main window, the safe closer) are reached through signals and
// the transfer question.
class NativeEventFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The answers of the question about running transfers before the session
    // ends.
    enum TransferAnswer
    {
        NoTransferRuns = 0,
        CancelAgreed = 1,
        CancelDeclined = 2,
    };
    using TransferQuestion = std::function<int()>;

    // On the Linux backings.
    NativeEventFilter();
    NativeEventFilter(std::unique_ptr<PowerEvents> power,
                      std::unique_ptr<SessionEndQuery> sessionEnd);
    ~NativeEventFilter() override;

    // No native message is examined here (see above): nothing is filtered.
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    // Asks the user about running transfers; without a question, no transfer
    // runs.
    void setTransferQuestion(TransferQuestion question);

    // The session asks whether it may end: true lets it. The first time, the
    // window comes forward and the user is asked about running transfers;
    // once the answer let the program go, later questions pass unasked.
    bool queryEndSession();
    bool isAnswered() const { return m_answered; }

signals:
    // The machine woke from sleep: the push-key listener starts afresh.
    void sendSigResumed();
    // The main window comes to the front.
    void sendSigShowAndActivate();
    // The user agreed to cancel the running transfers before the session ends.
    void sendSigStopAllAndClose();

private:
    std::unique_ptr<PowerEvents> m_power;
    std::unique_ptr<SessionEndQuery> m_sessionEnd;
    TransferQuestion m_transferQuestion;
    bool m_answered = false;
};
