/*
 * Builds one device's room and forwards most list calls straight to its SlaveViewList. The device
 * record is read through a LockedReadRetry, and its result, m_sendable, gates the send button, the
 * bottom hint, the click in the band at the foot and every drag-and-drop handler. The send button
 * reuses one dialog held by a QPointer, while a drop opens a dialog of its own. Showing and hiding
 * the room both record the current time as the device's last exposure, which the list reads to
 * place its unread line.
 */
#include "SlaveDevView.h"

#include "CustomButton.h"
#include "GlobalConfig.h"
#include "HistoryClock.h"
#include "LockedReadRetry.h"
#include "PeerDevDao.h"
#include "RoomBottomBar.h"
#include "RoomTopBar.h"
#include "SendFileWidget.h"
#include "SlaveDragBG.h"
#include "SlaveStateProvider.h"
#include "SlaveViewList.h"
#include "TransTaskItem.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {
// The band at the foot of a room that a click sends from.
constexpr int SendAreaHeight = 50;
} // namespace

SlaveDevView::SlaveDevView(const QString& devId, QWidget* parent) : QWidget(parent), m_devId(devId)
{
    setAcceptDrops(true);
    setMouseTracking(true);
    m_topBar = new RoomTopBar(devId, this);
    m_list = new SlaveViewList(devId, this);
    m_bottomBar = new RoomBottomBar(devId, this);
    m_dragBG = new SlaveDragBG(this);
    m_sendButton = new CustomButton(QStringLiteral(":resource/room/btn_send_normal.png"),
                                    QStringLiteral(":resource/room/btn_send_pressed.png"), this);
    m_sendButton->setHandCursor(true);
    m_sendButton->setCursor(Qt::PointingHandCursor);
    // A click leaves the focus with the room: the keys keep moving its list,
    // and Space, once the dialog the button opened has closed and its push
    // starts, cannot open another one.
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    m_sendButton->hide();
    connect(m_sendButton, SIGNAL(clicked()), this, SLOT(sendPushed()));

    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QGridLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_list, 0, 0, 2, 2);
    // Spacers in an otherwise empty third column fix rows 1 and 2 at 35 and 65 pixels. Together
    // these are the 100 pixels of the bottom bar, which overlaps the list's lower edge.
    inner->addItem(new QSpacerItem(0, 35, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 2);
    inner->addItem(new QSpacerItem(0, 65, QSizePolicy::Fixed, QSizePolicy::Fixed), 2, 2);
    inner->addWidget(m_bottomBar, 1, 0, 2, 2);
    auto* sendBox = new QHBoxLayout;
    sendBox->setContentsMargins(0, 0, 10, 0);
    sendBox->addWidget(m_sendButton);
    // The send button sits over the same rows, anchored at the bottom centre on top of the bottom
    // bar.
    inner->addLayout(sendBox, 1, 1, 2, 1, Qt::AlignBottom | Qt::AlignHCenter);
    inner->setRowStretch(0, 1);
    inner->setRowStretch(1, 0);
    inner->setRowStretch(2, 0);
    inner->setColumnStretch(0, 1);
    inner->setColumnStretch(1, 0);
    outer->addWidget(m_topBar, 0, 0);
    outer->addLayout(inner, 1, 0);
    // The drop overlay spans both outer rows and so covers the whole room; it starts hidden and is
    // raised when a drag enters.
    outer->addWidget(m_dragBG, 0, 0, 2, 1);

    connect(m_list, SIGNAL(removed()), this, SLOT(recvRemovedItem()));
    connect(m_topBar, &RoomTopBar::historyDeleted, this, [this] { clearHistory(); });
    m_deviceRead = new LockedReadRetry([this] { readDevice(); }, this);
    refreshDevice();
}

void SlaveDevView::refreshDevice()
{
    m_deviceRead->run();
}

void SlaveDevView::readDevice()
{
    const PeerDevInfo device = PeerDevDao::instance()->device(m_devId);
    // A missing or invalid record leaves the previous state in place, which is false before the
    // first successful read.
    if (!device.isValid())
        return;
    // A device without a push id, or the one whose id is this machine's, gets no send controls.
    m_sendable = device.hasPushId() && device.devId() != GlobalConfig::instance()->getDevId();
    m_bottomBar->setHintVisible(m_sendable);
    m_sendButton->setVisible(m_sendable);
    m_topBar->setDevice(device);
}

TransTaskItem* SlaveDevView::addTransTask(const TransTaskType& type,
                                          const TransFileStateList& states)
{
    TransTaskItem* item = m_list->addTransTask(type, states);
    if (item)
        SlaveStateProvider::instance()->updateState(m_devId);
    return item;
}

void SlaveDevView::addHistoryItem(int historyId)
{
    m_list->addHistoryItem(historyId);
}

void SlaveDevView::addNotification(int notificationId)
{
    m_list->addNotification(notificationId);
}

void SlaveDevView::updateNotification(int notificationId)
{
    m_list->updateNotification(notificationId);
}

void SlaveDevView::loadHistoryUntil(const QDateTime& time)
{
    m_list->loadUntil(time);
}

void SlaveDevView::clearHistory()
{
    m_list->clearHistory();
}

void SlaveDevView::stopAllTransfers()
{
    m_list->stopAllTransfers();
}

bool SlaveDevView::isTransferring() const
{
    return m_list->isTransferring();
}

QDateTime SlaveDevView::lastItemTime() const
{
    return m_list ? m_list->lastItemTime() : QDateTime::fromSecsSinceEpoch(0);
}

void SlaveDevView::refreshDateLinesLater()
{
    m_list->refreshDateLinesLater();
}

void SlaveDevView::moveUp()
{
    m_list->moveUp();
}

void SlaveDevView::moveDown()
{
    m_list->moveDown();
}

void SlaveDevView::moveHome()
{
    m_list->moveHome();
}

void SlaveDevView::moveEnd()
{
    m_list->moveEnd();
}

void SlaveDevView::movePageUp()
{
    m_list->movePageUp();
}

void SlaveDevView::movePageDown()
{
    m_list->movePageDown();
}

SendFileWidget* SlaveDevView::sendDialog() const
{
    return m_sendDialog;
}

void SlaveDevView::sendPushed()
{
    // The dialog is reused while it exists. QPointer clears m_sendDialog if the dialog is deleted,
    // and fileListClosed clears it on sigClose, so the next press creates a new one.
    if (!m_sendDialog) {
        m_sendDialog = new SendFileWidget(m_devId, this);
        connect(m_sendDialog, SIGNAL(sigClose()), this, SLOT(fileListClosed()));
    }
    m_sendDialog->show();
    m_sendDialog->raise();
}

void SlaveDevView::fileListClosed()
{
    m_sendDialog = nullptr;
}

void SlaveDevView::recvRemovedItem()
{
    SlaveStateProvider::instance()->updateState(m_devId);
}

void SlaveDevView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list has read the previous exposure for its unread line already:
    // children are shown before their parent.
    PeerDevDao::instance()->setLastExposedTime(m_devId, HistoryClock::now());
    SlaveStateProvider::instance()->updateState(m_devId);
}

void SlaveDevView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the room records when it was last seen. On the next show the list reads this time
    // before showEvent overwrites it.
    PeerDevDao::instance()->setLastExposedTime(m_devId, HistoryClock::now());
}

bool SlaveDevView::inSendArea(const QPoint& pos) const
{
    // The band is the last 50 pixels with both ends open: for a height of 600 it holds y from 551
    // to 598.
    return pos.y() > height() - SendAreaHeight && pos.y() < height() - 1;
}

void SlaveDevView::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(inSendArea(event->pos()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void SlaveDevView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the mouse in the band acts as a press of the send button, but only for a sendable
    // device.
    if (m_sendable && inSendArea(event->pos()))
        sendPushed();
    QWidget::mouseReleaseEvent(event);
}

void SlaveDevView::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void SlaveDevView::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignoring the enter event refuses the drag, so no drop reaches this room.
    if (!m_sendable) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dragBG->show();
    m_dragBG->raise();
}

void SlaveDevView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (!m_sendable) {
        event->ignore();
        return;
    }
    event->accept();
    m_dragBG->hide();
}

void SlaveDevView::dropEvent(QDropEvent* event)
{
    if (!m_sendable) {
        event->ignore();
        return;
    }
    m_dragBG->hide();
    // A drop without URLs only hides the overlay and leaves the event unaccepted.
    if (!event->mimeData()->hasUrls())
        return;
    QStringList paths;
    // Each URL gives one entry, in order: its local path, or an empty string when it is not a
    // local file.
    for (const QUrl& url : event->mimeData()->urls())
        paths.append(url.isLocalFile() ? url.toLocalFile() : QString());
    // This dialog is parented to the top-level window and not kept in m_sendDialog, so each drop
    // opens its own.
    auto* dialog = new SendFileWidget(m_devId, window());
    dialog->show();
    dialog->addFiles(paths);
    event->acceptProposedAction();
}
