#pragma once

#include "RepeaterBase.h"
#include "TransFileStateList.h"

#include <velkaro/transfer/TransferTask.h>

#include "LatestFileStates.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PostedFileList;
class QTimer;

// The repeater of a transfer: besides the outcome it relays the device that
// joined, the files when the transfer begins and each file's state while it
// moves. Nothing of the core's objects reaches the receiver.
//
// The core delivers its events with its queue locked, so the threads that
// serve the files wait while an event is relayed: the event thread only
// takes note, in a time that does not grow with the names or the list.
// The file list is taken as the core's file addresses with the bytes each
// had; its names are converted on a thread of its own, which then sends it,
// always before the core task may go (releaseCoreObjects). A file's state is
// kept as its position in that list with its counters, the latest per file,
// and the kept ones go out in batches on the GUI thread, after their list and
// still ahead of any later signal. A first state wakes the GUI thread with a
// queued call; while states keep coming, the GUI thread fetches them on a
// timer, and the event thread queues a call only to send them ahead of
// another signal, which also waits for a list still being converted.
class RepeaterTransfer : public RepeaterBase
{
    Q_OBJECT

public:
    explicit RepeaterTransfer(QObject* receiver);
    ~RepeaterTransfer() override;

    void connectReceiver() override;
    void releaseCoreObjects() override;

    void relayPeerDevId(const QString& devId);
    // Every entry in state 1 (waiting).
    void relayFileStateList(const std::vector<Velkaro::TransferTask::FileState*>& files);
    void relayFileState(const Velkaro::TransferTask::FileState& file, int code);

    // The id is the core object's address, which stays the file's for the
    // life of the core task.
    static TransFileState toTransFileState(const Velkaro::TransferTask::FileState& file, int code);
    static TransFileState toTransFileState(const Velkaro::TransferTask::FileState& file, int code,
                                           std::uint64_t doneBytes);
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

protected:
    void sendHeld() override;

private:
    enum class Delivery
    {
        // Nothing kept, nothing asked of the GUI thread.
        Idle,
        // A call is queued that takes what is kept.
        Queued,
        // The GUI thread's timer takes what is kept.
        Timed,
    };

    // A file's latest state as the event thread leaves it: its position in a
    // posted list, or for a file no list holds, its names converted at once.
    struct FileUpdate
    {
        std::shared_ptr<PostedFileList> list;
        int index = -1;
        TransFileState unlisted;
        qint64 size = 0;
        qint64 doneBytes = 0;
        int state = 0;

        TransFileState toState() const;
    };

    static void sendFileList(RepeaterTransfer* self, QObject* receiver,
                             const std::shared_ptr<PostedFileList>& list);

    // The event thread's; the GUI thread's only while no event thread runs.
    std::shared_ptr<PostedFileList> m_eventList;
    // Guards the next three, which both threads use.
    std::mutex m_pendingMutex;
    // Lists whose call has not run yet, converted before the core task goes.
    std::vector<std::shared_ptr<PostedFileList>> m_unsentLists;
    // By the core's object of each file.
    LatestFileStates<const void*, FileUpdate> m_pending;
    Delivery m_delivery = Delivery::Idle;
    QTimer* m_deliveryTimer;
};
