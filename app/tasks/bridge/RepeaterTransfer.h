#pragma once

#include "RepeaterBase.h"
#include "TransFileStateList.h"

#include <velkaro/transfer/TransferTask.h>

#include <vector>

// The repeater of a transfer: besides the outcome it relays the device that
// joined, the files when the transfer begins and each file's state while it
// moves. Core file states are copied into new values on the event thread;
// nothing of the core's objects reaches the GUI thread.
class RepeaterTransfer : public RepeaterBase
{
    Q_OBJECT

public:
    explicit RepeaterTransfer(QObject* receiver);

    void connectReceiver() override;

    void relayPeerDevId(const QString& devId);
    // Every entry in state 1 (waiting).
    void relayFileStateList(const std::vector<Velkaro::TransferTask::FileState*>& files);
    void relayFileState(const Velkaro::TransferTask::FileState& file, int code);

    // The id is the core object's address, which stays the file's for the
    // life of the core task.
    static TransFileState toTransFileState(const Velkaro::TransferTask::FileState& file, int code);
    // The file state that a core transfer code stands for.
    static int fileStateOf(int code);
    // The TransTaskType value of a core transfer mode on the sending or the
    // receiving side; TransTaskType::None for a mode outside 1 to 3.
    static int taskTypeOf(int mode, bool sending);

signals:
    void sendSigFileStateList(const TransFileStateList& files);
    void sendSigFileState(const TransFileState& file);
    void sendSigPeerDevID(const QString& devId);
};
