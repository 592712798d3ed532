#include "RepeaterTransfer.h"

#include "CoreText.h"
#include "TransTaskType.h"

#include <QMetaType>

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
    emit sendSigFileState(toTransFileState(file, code));
}

TransFileState RepeaterTransfer::toTransFileState(const Velkaro::TransferTask::FileState& file,
                                                  int code)
{
    return TransFileState(QString::asprintf("%8p", static_cast<const void*>(&file)),
                          CoreText::fromWide(file.path), CoreText::fromWide(file.name),
                          static_cast<qint64>(file.size),
                          static_cast<qint64>(file.doneBytes.load()), fileStateOf(code));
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
