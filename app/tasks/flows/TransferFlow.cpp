#include "TransferFlow.h"

#include "AppDelays.h"
#include "CustomPopUpWidget.h"
#include "HistoryWriteHelper.h"
#include "LogStream.h"
#include "TaskBase.h"
#include "TransItemHost.h"
#include "TransferItem.h"

#include <QMetaMethod>

TransferFlow::TransferFlow(QObject* parent) : QObject(parent), m_stateTimer(new QTimer(this))
{
    m_stateTimer->setSingleShot(true);
    m_stateTimer->setInterval(AppDelays::scaledMsecs(AppDelays::CardFileStates));
    connect(m_stateTimer, &QTimer::timeout, this, &TransferFlow::deliverFileStates);
}

TransferItem* TransferFlow::item() const
{
    return m_itemObject ? m_item : nullptr;
}

void TransferFlow::userCancel(bool force)
{
    // The entry is on its way: a stop now changes nothing of it.
    if (m_writing)
        return;
    if (!force) {
        TransferItem* card = item();
        if (!card)
            return;
        // The question runs a nested loop: the transfer may end and its card
        // go while it is open; a stop that comes too late changes nothing.
        const bool yes = card->confirmStop();
        if (!yes || !item() || m_writing)
            return;
    }
    if (m_task)
        m_task->cancel();
    deliverFileStates();
    if (TransferItem* card = item())
        card->setCanceled(true);
    m_record.setUserCanceled(true);
}

void TransferFlow::recvSigError(const int& code)
{
    deliverFileStates();
    if (TransferItem* card = item())
        card->setError(code);
    m_record.setErrorCode(code);
}

void TransferFlow::recvSigPeerDevID(const QString& devId)
{
    m_record.setPeerDevId(devId);
}

void TransferFlow::recvSigFileState(const TransFileState& state)
{
    if (!item())
        return;
    // The states of a large transfer come far faster than a screen shows
    // them; each file's latest one is enough.
    m_pending.put(state.id(), state);
    if (!m_stateTimer->isActive())
        m_stateTimer->start();
}

void TransferFlow::deliverFileStates()
{
    m_stateTimer->stop();
    if (m_pending.isEmpty())
        return;
    const QVector<TransFileState> states = m_pending.take();
    // The card may go while one of its updates runs.
    for (const TransFileState& state : states) {
        TransferItem* card = item();
        if (!card)
            return;
        card->setFileState(state);
    }
}

void TransferFlow::recvSigTaskType(const TransTaskType& type)
{
    m_type = type.value();
    m_record.setType(m_type);
}

bool TransferFlow::createItem(const TransFileStateList& files)
{
    // A second file list (a run restarted after the proxy's question) keeps
    // the card of the first.
    if (item() || m_type == TransTaskType::None)
        return false;
    TransItemHost* host = TransItemHost::current();
    TransferItem* card = host ? host->addTransTask(m_type, files, m_record.peerDevId()) : nullptr;
    if (!card)
        return false;
    m_item = card;
    m_itemObject = card->itemObject();
    connect(m_itemObject, SIGNAL(userCancel(bool)), this, SLOT(userCancel(bool)));
    m_record.setTime(card->time());
    LogStream(2) << QStringLiteral("transfer card added");
    return true;
}

void TransferFlow::takeItemFiles(int code)
{
    deliverFileStates();
    TransferItem* card = item();
    if (!card)
        return;
    card->setAllFileStates(code);
    m_record.setFiles(card->fileStateList());
    m_record.setThumbnail(card->thumbnail());
}

void TransferFlow::removeItem()
{
    m_stateTimer->stop();
    m_pending.clear();
    if (TransferItem* card = item()) {
        disconnect(m_itemObject, nullptr, this, nullptr);
        card->requestRemove();
    }
    m_item = nullptr;
    m_itemObject.clear();
}

void TransferFlow::fail(const QString& text)
{
    emit error(text);
    removeItem();
}

void TransferFlow::writeHistory(const char* startLine, const char* endLine, const QString& failText,
                                std::function<void(int id)> written)
{
    m_writing = true;
    const QString start = QString::fromLatin1(startLine);
    const QString end = QString::fromLatin1(endLine);
    auto told = [this, end, failText, written = std::move(written)](int id) {
        m_writing = false;
        LogStream(2) << end << m_record.key();
        if (id != -1) {
            written(id);
            return;
        }
        // The dialog that started the transfer has gone by now as a rule (it
        // closes when the transfer begins): the lost entry is told over the
        // window then, once the writer has told every outcome it holds.
        const bool unheard = !isSignalConnected(QMetaMethod::fromSignal(&TransferFlow::error));
        fail(failText);
        if (unheard)
            QTimer::singleShot(0, this, [failText] {
                CustomPopUpWidget message(failText, CustomPopUpWidget::Notice);
                message.exec();
            });
    };
    m_heldWrite = [this, start, told = std::move(told)] {
        LogStream(2) << start << m_record.key();
        HistoryWriteHelper::instance()->writeLater(m_record, this, told);
    };
    // The entry shows the picture the card shows: a search for it that is
    // still running is waited for without holding up the window.
    TransferItem* card = item();
    if (card && !card->isThumbnailFinal()) {
        m_waits = {connect(m_itemObject, SIGNAL(thumbnailFinal()), this, SLOT(writeNow())),
                   connect(m_itemObject, &QObject::destroyed, this, &TransferFlow::cardDestroyed)};
        return;
    }
    writeNow();
}

void TransferFlow::cardDestroyed()
{
    // Part of the card is gone already: the entry keeps the picture the card
    // had at the end.
    m_item = nullptr;
    m_itemObject.clear();
    writeNow();
}

void TransferFlow::writeNow()
{
    if (!m_heldWrite)
        return;
    for (const QMetaObject::Connection& wait : m_waits)
        disconnect(wait);
    m_waits.clear();
    // The card's picture as it stands: final, or what was found so far when
    // the wait is cut short.
    if (TransferItem* card = item())
        m_record.setThumbnail(card->thumbnail());
    const std::function<void()> write = std::move(m_heldWrite);
    m_heldWrite = nullptr;
    write();
}
