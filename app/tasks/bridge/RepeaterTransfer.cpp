#include "RepeaterTransfer.h"

#include "AppDelays.h"
#include "CoreText.h"
#include "PostedFileList.h"
#include "TransTaskType.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QPointer>
#include <QTimer>

#include <algorithm>

RepeaterTransfer::RepeaterTransfer(QObject* receiver)
    : RepeaterBase(receiver), m_deliveryTimer(new QTimer(this))
{
    m_deliveryTimer->setSingleShot(true);
    m_deliveryTimer->setInterval(AppDelays::scaledMsecs(AppDelays::TransferFileStates));
    connect(m_deliveryTimer, &QTimer::timeout, this, &RepeaterTransfer::deliverFileStates);
    qRegisterMetaType<TransFileState>("TransFileState");
    qRegisterMetaType<TransFileStateList>("TransFileStateList");
}

RepeaterTransfer::~RepeaterTransfer() = default;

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

void RepeaterTransfer::releaseCoreObjects()
{
    // The event thread has ended; a next run posts a list of its own.
    m_eventList.reset();
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // Read, and in the GUI thread's queue, before the core task goes.
    for (const std::shared_ptr<PostedFileList>& list : m_unsentLists)
        list->waitHandedOver();
    // The next core task's files may sit where these were.
    m_pending.forgetKeys();
}

void RepeaterTransfer::relayPeerDevId(const QString& devId)
{
    sendHeld();
    emit sendSigPeerDevID(devId);
}

void RepeaterTransfer::relayFileStateList(
    const std::vector<Velkaro::TransferTask::FileState*>& files)
{
    sendHeld();
    auto list = std::make_shared<PostedFileList>(files);
    m_eventList = list;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_unsentLists.push_back(list);
    }
    // The list goes out once its names are converted; whatever this thread
    // sends later waits for that (sendHeld), the states on the GUI thread
    // wait for the list (deliverFileStates). It is queued on the application
    // rather than on this repeater or its receiver, since either may be gone
    // by then, and reaches the receiver even when the task went first, as
    // the later signals do.
    const QPointer<RepeaterTransfer> self(this);
    const QPointer<QObject> to(receiver());
    list->convert([self, to](const std::shared_ptr<PostedFileList>& converted) {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [self, to, converted] { sendFileList(self, to, converted); },
                Qt::QueuedConnection);
    });
}

void RepeaterTransfer::sendFileList(RepeaterTransfer* self, QObject* receiver,
                                    const std::shared_ptr<PostedFileList>& list)
{
    if (!self) {
        // The task went, and with it the core task: its objects were read
        // before (releaseCoreObjects).
        if (receiver)
            QMetaObject::invokeMethod(receiver, "recvSigFileStateList", Qt::DirectConnection,
                                      Q_ARG(TransFileStateList, list->files()));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->m_pendingMutex);
        auto& unsent = self->m_unsentLists;
        unsent.erase(std::remove(unsent.begin(), unsent.end(), list), unsent.end());
    }
    const QPointer<RepeaterTransfer> alive(self);
    emit self->sendSigFileStateList(list->files());
    // The states that came meanwhile follow their list.
    if (alive)
        alive->deliverFileStates();
}

void RepeaterTransfer::relayFileState(const Velkaro::TransferTask::FileState& file, int code)
{
    const int index = m_eventList ? m_eventList->indexOf(&file) : -1;
    const qint64 doneBytes = static_cast<qint64>(file.doneBytes.load());
    const int state = fileStateOf(code);
    const void* const key = &file;
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (FileUpdate* kept = m_pending.find(key)) {
        kept->doneBytes = doneBytes;
        kept->state = state;
        return;
    }
    FileUpdate update;
    if (index >= 0) {
        update.list = m_eventList;
        update.index = index;
    } else {
        update.unlisted = toTransFileState(file, code);
    }
    update.size = static_cast<qint64>(file.size);
    update.doneBytes = doneBytes;
    update.state = state;
    m_pending.put(key, update);
    // Posted while the first state waits, so before any signal that a later
    // event sends.
    if (m_delivery == Delivery::Idle) {
        m_delivery = Delivery::Queued;
        QMetaObject::invokeMethod(this, &RepeaterTransfer::deliverFileStates, Qt::QueuedConnection);
    }
}

void RepeaterTransfer::sendHeld()
{
    // A list still being converted goes out first.
    std::vector<std::shared_ptr<PostedFileList>> unsent;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        unsent = m_unsentLists;
    }
    for (const std::shared_ptr<PostedFileList>& list : unsent)
        list->waitHandedOver();
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (m_delivery != Delivery::Timed || m_pending.isEmpty())
        return;
    m_delivery = Delivery::Queued;
    QMetaObject::invokeMethod(this, &RepeaterTransfer::deliverFileStates, Qt::QueuedConnection);
}

TransFileState RepeaterTransfer::FileUpdate::toState() const
{
    const TransFileState& names = list ? list->files().at(index) : unlisted;
    return TransFileState(names.id(), names.filePath(), names.fileName(), size, doneBytes, state);
}

void RepeaterTransfer::deliverFileStates()
{
    QVector<FileUpdate> updates;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // No state goes ahead of its list: the list's call sends them.
        if (!m_unsentLists.empty())
            return;
        updates = m_pending.take();
        m_delivery = updates.isEmpty() ? Delivery::Idle : Delivery::Timed;
    }
    if (updates.isEmpty()) {
        m_deliveryTimer->stop();
        return;
    }
    // More are likely to follow: fetched on the timer from now on.
    m_deliveryTimer->start();
    // A receiver may end its task, and with it this repeater, in its slot.
    const QPointer<RepeaterTransfer> alive(this);
    for (const FileUpdate& update : updates) {
        emit sendSigFileState(update.toState());
        if (!alive)
            return;
    }
}

TransFileState RepeaterTransfer::toTransFileState(const Velkaro::TransferTask::FileState& file,
                                                  int code)
{
    return toTransFileState(file, code, file.doneBytes.load());
}

TransFileState RepeaterTransfer::toTransFileState(const Velkaro::TransferTask::FileState& file,
                                                  int code, std::uint64_t doneBytes)
{
    return TransFileState(addressText(&file), CoreText::fromWide(file.path),
                          CoreText::fromWide(file.name), static_cast<qint64>(file.size),
                          static_cast<qint64>(doneBytes), fileStateOf(code));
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
