#pragma once

#include "RepeaterBase.h"
#include "TransFileStateList.h"

#include <velkaro/transfer/TransferTask.h>

#include "LatestFileStates.h"

#include <mutex>
#include <vector>

// The repeater of a transfer: besides the outcome it relays the device that
// joined, the files when the transfer begins and each file's state while it
// moves. Core file states are copied into new values on the event thread;
// nothing of the core's objects reaches the GUI thread.
//
// The core delivers its events with its queue locked, so the threads that
// serve the files wait while a file's state is relayed. Each file's latest
// state is therefore only kept on the event thread, and the kept ones go out
// in one batch on the GUI thread: one queued call for however many files
// moved meanwhile, still ahead of any later signal.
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
    // The text of an address as QString::asprintf("%8p") writes it.
    static QString addressText(const void* address);
    // The file state that a core transfer code stands for.
    static int fileStateOf(int code);
    // The TransTaskType value of a core transfer mode on the sending or the
    // receiving side; TransTaskType::None for a mode outside 1 to 3.
    static int taskTypeOf(int mode, bool sending);

signals:
    void sendSigFileStateList(const TransFileStateList& files);
    void sendSigFileState(const TransFileState& file);
    void sendSigPeerDevID(const QString& devId);

private slots:
    void deliverFileStates();

private:
    std::mutex m_pendingMutex;
    // By the core's object of each file.
    LatestFileStates<const void*> m_pending;
};
