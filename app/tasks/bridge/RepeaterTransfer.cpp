#include "RepeaterTransfer.h"

#include "CoreText.h"
#include "TransTaskType.h"

#include <QMetaType>
#include <QPointer>

RepeaterTransfer::RepeaterTransfer(QObject* receiver) : RepeaterBase(receiver)
{
    qRegisterMetaType<TransFileState>("TransFileState");
    qRegisterMetaType<TransFileStateList>("TransFileStateList");
}

void RepeaterTransfer::connectReceiver()
{
    RepeaterBase::connectReceiver();
    if (!receiver())
        return;
    connect(this, SIGNAL(sendSigFileStateList(const TransFileStateList&)), receiver(),
            SLOT(recvSigFileStateList(const TransFileStateList&)));
    connect(this, SIGNAL(sendSigFileState(const TransFileState&)), receiver(),
            SLOT(recvSigFileState(const TransFileState&)));
    connect(this, SIGNAL(sendSigPeerDevID(const QString&)), receiver(),
            SLOT(recvSigPeerDevID(const QString&)));
}

void RepeaterTransfer::relayPeerDevId(const QString& devId)
{
    emit sendSigPeerDevID(devId);
}

void RepeaterTransfer::relayFileStateList(
    const std::vector<Velkaro::TransferTask::FileState*>& files)
{
    TransFileStateList list;
    for (const Velkaro::TransferTask::FileState* file : files) {
        if (file)
            list.append(toTransFileState(*file, 0));
    }
    emit sendSigFileStateList(list);
}

void RepeaterTransfer::relayFileState(const Velkaro::TransferTask::FileState& file, int code)
{
    const void* const key = &file;
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (TransFileState* kept = m_pending.find(key)) {
        // The names are the file's for the life of the core task.
        *kept = TransFileState(kept->id(), kept->filePath(), kept->fileName(), kept->fileSize(),
                               static_cast<qint64>(file.doneBytes.load()), fileStateOf(code));
        return;
    }
    // Posted while the first state waits, so before any signal that a later
    // event sends.
    if (m_pending.put(key, toTransFileState(file, code)))
        QMetaObject::invokeMethod(this, &RepeaterTransfer::deliverFileStates, Qt::QueuedConnection);
}

void RepeaterTransfer::deliverFileStates()
{
    QVector<TransFileState> states;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        states = m_pending.take();
    }
    // A receiver may end its task, and with it this repeater, in its slot.
    const QPointer<RepeaterTransfer> alive(this);
    for (const TransFileState& state : states) {
        emit sendSigFileState(state);
        if (!alive)
            return;
    }
}

TransFileState RepeaterTransfer::toTransFileState(const Velkaro::TransferTask::FileState& file,
                                                  int code)
{
    return TransFileState(addressText(&file), CoreText::fromWide(file.path),
                          CoreText::fromWide(file.name), static_cast<qint64>(file.size),
                          static_cast<qint64>(file.doneBytes.load()), fileStateOf(code));
}

QString RepeaterTransfer::addressText(const void* address)
{
    // Written for every file of a transfer while the core's other threads
    // wait for its events: without the general formatter's parsing.
    static const char digits[] = "0123456789abcdef";
    QChar text[2 + 2 * sizeof(quintptr)];
    int start = int(sizeof text / sizeof *text);
    quintptr value = reinterpret_cast<quintptr>(address);
    do {
        text[--start] = QLatin1Char(digits[value & 0xf]);
        value >>= 4;
    } while (value != 0);
    text[--start] = QLatin1Char('x');
    text[--start] = QLatin1Char('0');
    const int length = int(sizeof text / sizeof *text) - start;
    if (length >= 8)
        return QString(text + start, length);
    return QString(8 - length, QLatin1Char(' ')) + QString(text + start, length);
}

int RepeaterTransfer::fileStateOf(int code)
{
    using Core = Velkaro::TransferTask;
    switch (code) {
    case Core::TRANSFERRING_ACTIVE:
        return TransFileState::DirectActive;
    case Core::TRANSFERRING_PASSIVE:
        return TransFileState::DirectPassive;
    case Core::TRANSFERRING_SERVER:
        return TransFileState::Server;
    case Core::TRANSFERRING_END_FILE:
        return TransFileState::Done;
    default:
        return TransFileState::Waiting;
    }
}

int RepeaterTransfer::taskTypeOf(int mode, bool sending)
{
    using Core = Velkaro::TransferTask;
    switch (mode) {
    case Core::MODE_DIRECT:
        return sending ? TransTaskType::SendDirect : TransTaskType::RecvDirect;
    case Core::MODE_UPLOAD:
        return sending ? TransTaskType::SendUpload : TransTaskType::RecvUpload;
    case Core::MODE_HYBRID:
        return sending ? TransTaskType::SendHybrid : TransTaskType::RecvHybrid;
    default:
        return TransTaskType::None;
    }
}
