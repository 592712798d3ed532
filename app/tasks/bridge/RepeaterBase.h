#pragma once

#include <QObject>
#include <QPointer>

// Turns a core task's outcome into Qt signals for the object that asked for
// it (the receiver). The repeater lives on the GUI thread and is called on
// the core task's event thread, so every signal reaches the receiver queued,
// on the GUI thread, in the order emitted.
//
// This class connects the outcome pair (sendSigFinish to recvSigFinish,
// sendSigError to recvSigError); kinds that relay more extend
// connectReceiver, kinds that tell their receiver nothing replace it.
class RepeaterBase : public QObject
{
    Q_OBJECT

public:
    explicit RepeaterBase(QObject* receiver);
    ~RepeaterBase() override;

    // Connects the signals to the receiver's slots of the same names (recvSig
    // instead of sendSig), by signature. Called once per task.
    virtual void connectReceiver();
    // On the GUI thread once the core task's threads have ended and before it
    // is freed: what still points into the core task's objects reads them
    // now. Nothing by default.
    virtual void releaseCoreObjects();

    void relayFinish(int code);
    void relayError(int code);

signals:
    void sendSigFinish(const int& code);
    void sendSigError(const int& code);

protected:
    QObject* receiver() const { return m_receiver; }
    // On the event thread before a signal is emitted: what a kind holds back
    // for the GUI thread goes out ahead of it. Nothing by default.
    virtual void sendHeld();

private:
    QPointer<QObject> m_receiver;
};
