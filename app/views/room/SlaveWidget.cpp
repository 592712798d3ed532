/*
 * Keeps one rooms panel alive at a time and stacks its pages in a single grid cell: the welcome
 * page and one room per device, with only the current page visible. init must run first, because
 * createRoom returns null until the grid exists, and every find-or-create path then yields null
 * and its caller does nothing. The flows reach rooms by device id. A transfer card shows its room
 * and announces the selection, a history entry goes only into a room that already exists, and a
 * notification makes a room when needed. Navigation keys and date-line refreshes go to whichever
 * room is current, and do nothing while the welcome page shows.
 */
#include "SlaveWidget.h"

#include "HistoryDao.h"
#include "NotificationDao.h"
#include "SlaveDevView.h"
#include "SlaveHomeView.h"
#include "TransTaskItem.h"

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

// QPointer clears itself when the widget is deleted, so instance() builds a fresh panel afterwards
// instead of handing out a dangling pointer.
QPointer<SlaveWidget> SlaveWidget::s_instance;

// The parent counts only on the call that creates the panel; later calls return the existing one
// whatever parent they pass.
SlaveWidget* SlaveWidget::instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new SlaveWidget(parent);
    return s_instance;
}

void SlaveWidget::deleteInstance()
{
    // On a cleared pointer this deletes null, which does nothing; after a real delete, s_instance
    // reads null.
    delete s_instance.data();
}

SlaveWidget::SlaveWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

SlaveWidget::~SlaveWidget()
{
    // The host is uninstalled only when this panel is the installed one, so a host installed later
    // is left in place.
    if (TransItemHost::current() == this)
        TransItemHost::install(nullptr);
}

void SlaveWidget::init()
{
    // m_pageGrid doubles as the initialised flag, so a second call builds nothing twice.
    if (m_pageGrid)
        return;
    setMinimumWidth(533);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pageGrid = new QGridLayout;
    m_pageGrid->setContentsMargins(0, 0, 0, 0);
    m_pageGrid->setSpacing(0);
    layout->addLayout(m_pageGrid);
    m_homePage = new SlaveHomeView(this);
    // Every page goes into cell (0,0), so the pages overlap and only their visibility decides
    // which one shows.
    m_pageGrid->addWidget(m_homePage, 0, 0);
    m_currentPage = m_homePage;
}

SlaveDevView* SlaveWidget::findRoom(const QString& devId) const
{
    for (SlaveDevView* room : m_rooms) {
        if (room->devId() == devId)
            return room;
    }
    return nullptr;
}

SlaveDevView* SlaveWidget::createRoom(const QString& devId)
{
    if (!m_pageGrid)
        return nullptr;
    auto* room = new SlaveDevView(devId, this);
    m_rooms.append(room);
    // The room is hidden before it joins the shared cell so it does not cover the current page;
    // only showPage makes it visible.
    room->hide();
    m_pageGrid->addWidget(room, 0, 0);
    return room;
}

SlaveDevView* SlaveWidget::findOrCreateRoom(const QString& devId)
{
    SlaveDevView* room = findRoom(devId);
    return room ? room : createRoom(devId);
}

SlaveDevView* SlaveWidget::currentRoom() const
{
    // This is null while the welcome page is current, which turns the forwarding methods below
    // into no-ops.
    return qobject_cast<SlaveDevView*>(m_currentPage);
}

void SlaveWidget::showPage(QWidget* page)
{
    // A null page, such as a room asked for before init, changes nothing, and neither does asking
    // for the page already shown.
    if (!page || page == m_currentPage)
        return;
    if (m_currentPage)
        m_currentPage->hide();
    m_currentPage = page;
    page->show();
}

void SlaveWidget::showRoom(const QString& devId)
{
    showPage(findOrCreateRoom(devId));
}

void SlaveWidget::recvSigSelectedDev(const QString& devId)
{
    showRoom(devId);
}

void SlaveWidget::recvSigRemovedDev(const QString& devId)
{
    SlaveDevView* room = currentRoom();
    // This acts only when the removed device's room is the one showing: its history is cleared and
    // the welcome page returns. A hidden room of that device is left as it is.
    if (!room || room->devId() != devId)
        return;
    room->clearHistory();
    showPage(m_homePage);
}

TransTaskItem* SlaveWidget::addTransTask(const TransTaskType& type,
                                         const TransFileStateList& states, const QString& devId)
{
    // Share-link uploads get no card here and do not switch the visible room.
    if (type.value() == TransTaskType::SendUpload)
        return nullptr;
    showRoom(devId);
    // The signal is emitted after the room is shown. If the device list's selection comes back
    // through recvSigSelectedDev, showPage finds that room already current and returns early.
    emit sendSigSelectedDev(devId);
    SlaveDevView* room = currentRoom();
    // currentRoom is null when no room could be made, which happens before init, so no card is
    // returned then.
    return room ? room->addTransTask(type, states) : nullptr;
}

TransferItem* SlaveWidget::addTransTask(int type, const TransFileStateList& files,
                                        const QString& peerDevId)
{
    // Wraps the flows' plain int in a TransTaskType and defers to the typed overload, which picks
    // the room and shows it.
    return addTransTask(TransTaskType(type), files, peerDevId);
}

// The type argument is ignored here, because history entries are routed by device alone.
void SlaveWidget::addHistoryItem(int, const QString& peerDevId, int id)
{
    addHistoryItem(peerDevId, id);
}

void SlaveWidget::addHistoryItem(const QString& devId, int historyId)
{
    if (SlaveDevView* room = findRoom(devId))
        room->addHistoryItem(historyId);
}

void SlaveWidget::addNotification(const QString& devId, int notificationId)
{
    SlaveDevView* room = findOrCreateRoom(devId);
    if (!room)
        return;
    room->addNotification(notificationId);
    // The signal is emitted on every notification, including one for a room that already existed.
    emit sendSigAddDev(devId);
}

void SlaveWidget::updateNotification(const QString& devId, int notificationId)
{
    if (SlaveDevView* room = findOrCreateRoom(devId))
        room->updateNotification(notificationId);
}

void SlaveWidget::loadHistoryUntil(const QString& devId, const QDateTime& time)
{
    if (SlaveDevView* room = findOrCreateRoom(devId))
        room->loadHistoryUntil(time);
}

bool SlaveWidget::isTransferring() const
{
    for (SlaveDevView* room : m_rooms) {
        if (room->isTransferring())
            return true;
    }
    return false;
}

bool SlaveWidget::isDeviceTransferring(const QString& devId) const
{
    const SlaveDevView* room = findRoom(devId);
    return room && room->isTransferring();
}

void SlaveWidget::stopAllTransfers()
{
    for (SlaveDevView* room : m_rooms)
        room->stopAllTransfers();
}

bool SlaveWidget::isCurrentRoom(const QString& devId) const
{
    const SlaveDevView* room = currentRoom();
    return room && room->devId() == devId;
}

QDateTime SlaveWidget::lastActivityTime(const QString& devId) const
{
    // Epoch 0 is the floor, and each source can only raise it. For example, a room whose last row
    // is at 10:00 plus a stored history entry at 11:00 and no notification gives 11:00.
    QDateTime latest = QDateTime::fromSecsSinceEpoch(0);
    if (const SlaveDevView* room = findRoom(devId))
        latest = qMax(latest, room->lastItemTime());
    // The database is asked as well as the room, so a room that has not paged everything in, or a
    // device with no room at all, still reports its newest entry.
    const HistoryInfo entry = HistoryDao::instance()->latestOfDevice(devId);
    if (entry.isValid() && entry.time() > latest)
        latest = entry.time();
    const NotificationInfo note = NotificationDao::instance()->latestOfPeer(devId);
    if (note.isValid() && note.time() > latest)
        latest = note.time();
    return latest;
}

void SlaveWidget::clearRoomHistory(const QString& devId)
{
    if (SlaveDevView* room = findRoom(devId))
        room->clearHistory();
}

void SlaveWidget::refreshRoomDevice(const QString& devId)
{
    if (SlaveDevView* room = findRoom(devId))
        room->refreshDevice();
}

void SlaveWidget::refreshDateLinesLater()
{
    if (SlaveDevView* room = currentRoom())
        room->refreshDateLinesLater();
}

bool SlaveWidget::hasListFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // The isAncestorOf check covers the panel's children, so the focus can sit on a card's button
    // and the keys still count.
    return focus && (focus == this || isAncestorOf(focus));
}

void SlaveWidget::moveUp()
{
    if (SlaveDevView* room = currentRoom())
        room->moveUp();
}

void SlaveWidget::moveDown()
{
    if (SlaveDevView* room = currentRoom())
        room->moveDown();
}

void SlaveWidget::moveHome()
{
    if (SlaveDevView* room = currentRoom())
        room->moveHome();
}

void SlaveWidget::moveEnd()
{
    if (SlaveDevView* room = currentRoom())
        room->moveEnd();
}

void SlaveWidget::movePageUp()
{
    if (SlaveDevView* room = currentRoom())
        room->movePageUp();
}

void SlaveWidget::movePageDown()
{
    if (SlaveDevView* room = currentRoom())
        room->movePageDown();
}

void SlaveWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(236, 236, 236));
}
