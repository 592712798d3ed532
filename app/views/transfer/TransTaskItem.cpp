/*
 * One row of a transfer room: a card, a time bar and, for link receptions, an arrow mark, laid out
 * by transfer type. Most calls pass straight to the card. Sent cards sit right of a 125-pixel
 * spacer and received cards left of it, while upload sends stack the card above its time. The stop
 * question is held in a guarded pointer so the destructor can reject it. confirmStop checks a
 * guard on itself after the modal loop before touching any member. A receipt is saved to history
 * only after recvSigRecvDoneKey has seen a key equal to a non-empty m_key.
 */
#include "TransTaskItem.h"

#include "CustomPopUpWidget.h"
#include "HistoryDao.h"
#include "IronSender.h"
#include "MainThumb.h"
#include "MiddleBarTransTask.h"
#include "ShareLinkRecvArrow.h"
#include "SharePopoverLink.h"
#include "TimeBar.h"
#include "TransTaskCoreItem.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <memory>

TransTaskItem::TransTaskItem(const QString& deviceId, const TransTaskType& type,
                             const TransFileStateList& files, QWidget* parent)
    : CustomItem(parent), m_time(QDateTime::currentDateTime()), m_deviceId(deviceId)
{
    // The partner counts every transfer the program shows.
    IronSender::instance()->send();
    m_core = new TransTaskCoreItem(type, files, this);
    // The end of the thumbnail search is forwarded to this row's thumbnailFinal.
    connect(m_core->middleBar()->mainThumb(), &MainThumb::searchEnded, this,
            &TransTaskItem::thumbnailFinal);
    auto* grid = new QGridLayout(this);
    auto* timeBar = new TimeBar(m_time, this);
    const int t = type.value();
    // Upload sends return early: no spacer, no bottom margin, and the time bar sits under the
    // card.
    if (t == TransTaskType::SendUpload) {
        grid->setContentsMargins(14, 8, 14, 0);
        grid->addWidget(m_core, 0, 0);
        grid->addWidget(timeBar, 1, 0, Qt::AlignLeft);
        return;
    }
    grid->setContentsMargins(14, 8, 14, 8);
    auto* spacer = new QWidget(this);
    spacer->setFixedWidth(125);
    auto* timeBox = new QVBoxLayout;
    timeBox->setContentsMargins(0, 0, 0, 10);
    timeBox->addWidget(timeBar, 0, Qt::AlignLeft | Qt::AlignBottom);
    if (t == TransTaskType::SendDirect || t == TransTaskType::SendHybrid) {
        grid->addWidget(spacer, 0, 0);
        grid->addLayout(timeBox, 0, 1);
        grid->addWidget(m_core, 0, 2);
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(1, 0);
        grid->setColumnStretch(2, 1);
    } else {
        grid->addWidget(m_core, 0, 0);
        grid->addLayout(timeBox, 0, 1);
        grid->addWidget(spacer, 0, 2);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 0);
        grid->setColumnStretch(2, 0);
    }
    // Over the card's top left corner: the files come through a link.
    if (t == TransTaskType::RecvUpload) {
        m_arrow = new ShareLinkRecvArrow(this);
        // Placed by hand at the grid's top-left margin rather than in the layout, so it overlaps
        // the card's corner.
        m_arrow->move(14, 8);
    }
}

TransTaskItem::~TransTaskItem()
{
    // An open stop question ends unanswered; confirmStop notices that the
    // row is gone and touches nothing of it.
    if (m_stopQuestion)
        m_stopQuestion->reject();
}

QByteArray TransTaskItem::thumbnail() const
{
    return m_core->thumbnail();
}

bool TransTaskItem::isThumbnailFinal() const
{
    return m_core->middleBar()->mainThumb()->isSettled();
}

TransFileStateList TransTaskItem::fileStateList() const
{
    return m_core->fileStateList();
}

void TransTaskItem::setFileState(const TransFileState& state)
{
    m_core->setFileState(state);
}

void TransTaskItem::setAllFileStates(const int& statusCode)
{
    m_core->setAllFileStates(statusCode);
}

void TransTaskItem::setError(int)
{
    // Errors are shown by the flows and the history entry.
}

void TransTaskItem::setCanceled(bool canceled)
{
    m_core->setCanceled(canceled);
}

void TransTaskItem::setKey(const QString& text)
{
    m_core->setKey(text);
}

bool TransTaskItem::confirmStop()
{
    // A second call first closes an earlier open question, so only one is open at a time.
    if (m_stopQuestion)
        m_stopQuestion->reject();
    auto question = std::make_unique<CustomPopUpWidget>(
        tr("Do You Want To Stop The File Transfer?"), CustomPopUpWidget::Question);
    m_stopQuestion = question.get();
    // exec runs a nested event loop in which this row may be deleted; the guard turns null if it
    // is.
    const QPointer<TransTaskItem> self(this);
    question->exec();
    // Also when the row went while the question was open.
    SharePopoverLink::restore();
    if (!self)
        return false;
    // Cleared before the unique_ptr destroys the question on return.
    m_stopQuestion.clear();
    return question->isAccepted();
}

void TransTaskItem::saveRecvDone()
{
    if (m_received)
        HistoryDao::instance()->setReceivedByKey(m_key, true, QDateTime::currentDateTime());
}

void TransTaskItem::stopTransfer()
{
    emit userCancel(true);
}

void TransTaskItem::recvSigRecvDoneKey(const QString& key)
{
    // Keys are matched only when this row has a key of its own, so an empty key matches nothing.
    if (!m_key.isEmpty() && key == m_key)
        m_received = true;
}
