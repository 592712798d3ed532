/*
 * Fills a room's scrolling list with history entries, notifications and transfer tasks in time
 * order. It adds date lines at each new local day and an unread line at the last exposure time.
 * Older entries come in pages, newest first, walking back two cursors, one for history and one for
 * notifications; scrolling to the top, or pressing up at the first content row, loads another
 * page. Live additions remove the date lines, insert the row and rebuild them, while paging
 * adjusts the existing lines in syncDateLines. Keyboard moves track the focused row in
 * m_currentRow and pass over date and unread lines.
 */
#include "SlaveViewList.h"

#include "DateLineItem.h"
#include "EpochSeconds.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "LoadHistoryItem.h"
#include "LockedReadRetry.h"
#include "NotificationCoreItem.h"
#include "NotificationDao.h"
#include "NotificationItem.h"
#include "PeerDevDao.h"
#include "TopBarNotification.h"
#include "TransTaskItem.h"
#include "UnReadLineItem.h"
#include "WheelEventSender.h"

#include <QScrollBar>

#include <QTimer>
#include <limits>

namespace {
constexpr int FirstPageSize = 4;
} // namespace

// The cursor holds the oldest (time, id) pair seen so far. An open cursor takes the first pair;
// after that a pair replaces it only when it is earlier in time or, at the same time, lower in id.
void SlaveViewList::Cursor::advanceTo(const QDateTime& t, int rowId)
{
    if (open || t < time || (t == time && rowId < id)) {
        open = false;
        time = t;
        id = rowId;
    }
}

SlaveViewList::SlaveViewList(const QString& devId, QWidget* parent)
    : CustomList(parent), m_devId(devId)
{
    // Frameless and see-through, set directly: a style sheet here would put
    // every card below it under style-sheet handling, which keeps render rules
    // per widget.
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(recvScrollMoved(int)));
    // A room first opened while another program holds the database locked
    // fills in once the lock goes.
    (new LockedReadRetry([this] { showFirstPage(); }, this))->run();
}

void SlaveViewList::showFirstPage()
{
    loadPages(FirstPageSize);
    scrollToBottom();
    // qMax turns the -1 of an empty list into row 0.
    m_currentRow = qMax(0, lastContentRow());
}

// Only transfer tasks, history entries, notifications and unread lines carry a time; date lines
// and any other row return false.
bool SlaveViewList::itemTime(const CustomItem* row, QDateTime* time)
{
    if (const auto* item = qobject_cast<const TransTaskItem*>(row)) {
        *time = item->time();
        return true;
    }
    if (const auto* item = qobject_cast<const LoadHistoryItem*>(row)) {
        *time = item->time();
        return true;
    }
    if (const auto* item = qobject_cast<const NotificationItem*>(row)) {
        *time = item->time();
        return true;
    }
    if (const auto* item = qobject_cast<const UnReadLineItem*>(row)) {
        *time = item->time();
        return true;
    }
    return false;
}

// Returns the row a new time goes at: 0 before the first row, otherwise after the rows not later
// than it, or -1 as soon as it meets a row without time. With rows at 10, 20 and 30, t = 25 gives
// 2, t = 20 also gives 2, t = 5 gives 0 and t = 35 gives 3.
int SlaveViewList::timeInsertRow(const QDateTime& t) const
{
    const int n = count();
    if (n == 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        QDateTime ti;
        if (!itemTime(customItem(i), &ti))
            return -1;
        if (i == n - 1)
            return t < ti ? i : i + 1;
        QDateTime next;
        if (!itemTime(customItem(i + 1), &next))
            return -1;
        if (i == 0 && t < ti)
            return 0;
        if (t < ti)
            continue;
        if (t < next)
            return i + 1;
    }
    return n;
}

int SlaveViewList::firstRowAtOrAfter(const QDateTime& t) const
{
    for (int row = 0; row < count(); ++row) {
        QDateTime rowTime;
        if (itemTime(customItem(row), &rowTime) && rowTime >= t)
            return row;
    }
    // Rows without time are skipped; with no match the new row goes at the end.
    return count();
}

void SlaveViewList::insertRow(CustomItem* row, int at)
{
    // Each row is five pixels narrower than the list, the same width resizeEvent keeps.
    row->setFixedWidth(width() - 5);
    insertItemAt(row, at);
}

void SlaveViewList::removeDateLines()
{
    for (CustomItem* row : customItems()) {
        if (qobject_cast<DateLineItem*>(row))
            row->requestRemove();
    }
}

void SlaveViewList::removeUnreadLines()
{
    for (CustomItem* row : customItems()) {
        if (qobject_cast<UnReadLineItem*>(row))
            row->requestRemove();
    }
}

void SlaveViewList::rebuildDateLines()
{
    bool haveDate = false;
    QDate remembered;
    for (int row = 0; row < count(); ++row) {
        QDateTime t;
        // A row without time ends the pass, so no row below it gets a date line.
        if (!itemTime(customItem(row), &t))
            return;
        // A row at the epoch's zero second gets no date line.
        if (t.toSecsSinceEpoch() == 0)
            continue;
        const QDate day = t.toLocalTime().date();
        if (haveDate && day == remembered)
            continue;
        haveDate = true;
        remembered = day;
        // The line goes above the first row of each new day, and the index then steps past it.
        // Rows on days A, A, B get lines above the first A and the first B.
        insertRow(new DateLineItem(day, this), row);
        ++row;
    }
}

// Leaves the date lines as removeDateLines and rebuildDateLines would, but
// keeps those already in place: paging adds a row at a time, and a new line
// widget for every day on each page would make paging churn widgets. When the
// unread line is placed again right after, an unread line without time is
// passed over: placing it puts it just below the top date line anyway.
void SlaveViewList::syncDateLines(bool unreadFollows)
{
    bool haveDate = false;
    bool stopped = false;
    QDate remembered;
    DateLineItem* above = nullptr;
    // above holds the date line met just before the current row, until a content row decides
    // whether it stays.
    for (int row = 0; row < count(); ++row) {
        CustomItem* item = customItem(row);
        if (unreadFollows) {
            const auto* unread = qobject_cast<UnReadLineItem*>(item);
            if (unread && unread->time().toSecsSinceEpoch() == 0)
                continue;
        }
        if (auto* line = qobject_cast<DateLineItem*>(item)) {
            // Of two date lines in a row, the upper one is removed and the index steps back to
            // match.
            if (above) {
                above->requestRemove();
                --row;
            }
            above = line;
            continue;
        }
        QDateTime t;
        // Past a row without time no row gets a date line.
        if (!stopped && !itemTime(item, &t))
            stopped = true;
        bool wanted = false;
        QDate day;
        if (!stopped && t.toSecsSinceEpoch() != 0) {
            day = t.toLocalTime().date();
            wanted = !haveDate || day != remembered;
            haveDate = true;
            remembered = day;
        }
        // A line above a row that needs none, or that shows another day, is removed; a matching
        // line stays and no new one is made.
        if (above && (!wanted || above->date() != day)) {
            above->requestRemove();
            --row;
            above = nullptr;
        }
        if (wanted && !above) {
            insertRow(new DateLineItem(day, this), row);
            ++row;
        }
        // Every other row clears above, so a line survives only directly over the row it belongs
        // to.
        above = nullptr;
    }
    // A date line left at the bottom has no row below it.
    if (above)
        above->requestRemove();
}

void SlaveViewList::asyncRefreshDateItem()
{
    Batch batch(*this);
    syncDateLines();
}

void SlaveViewList::refreshDateLinesLater()
{
    // A zero timer defers the sync until the current event has finished.
    QTimer::singleShot(0, this, SLOT(asyncRefreshDateItem()));
}

void SlaveViewList::placeUnreadLine(const QDateTime& t)
{
    // The unread line goes above the first timed row at or after t; if every row is older, no line
    // is placed.
    for (int row = 0; row < count(); ++row) {
        QDateTime rowTime;
        if (!itemTime(customItem(row), &rowTime))
            continue;
        if (rowTime >= t) {
            insertRow(new UnReadLineItem(t, this), row);
            return;
        }
    }
}

// Whether the unread line at row is where placeUnreadLine would put it: just
// above the first row of its time or later.
bool SlaveViewList::unreadLineInPlace(int row, const QDateTime& t) const
{
    QDateTime below;
    if (!itemTime(customItem(row + 1), &below) || below < t)
        return false;
    for (int above = 0; above < row; ++above) {
        QDateTime rowTime;
        if (itemTime(customItem(above), &rowTime) && rowTime >= t)
            return false;
    }
    return true;
}

void SlaveViewList::repositionUnreadLine()
{
    // Only the first unread line with a row below it is checked. It stays when in place, or moves
    // to where placeUnreadLine puts it.
    for (int row = 0; row + 1 < count(); ++row) {
        if (auto* line = qobject_cast<UnReadLineItem*>(customItem(row))) {
            const QDateTime t = line->time();
            if (unreadLineInPlace(row, t))
                return;
            line->requestRemove();
            placeUnreadLine(t);
            return;
        }
    }
}

int SlaveViewList::historyRow(int historyId) const
{
    for (int row = 0; row < count(); ++row) {
        auto* item = qobject_cast<LoadHistoryItem*>(customItem(row));
        if (item && item->historyId() == historyId)
            return row;
    }
    return -1;
}

int SlaveViewList::notificationRow(int notificationId) const
{
    for (int row = 0; row < count(); ++row) {
        auto* item = qobject_cast<NotificationItem*>(customItem(row));
        if (item && item->id() == notificationId)
            return row;
    }
    return -1;
}

int SlaveViewList::loadHistoryPage(int n)
{
    // While the cursor is open nothing has been paged yet, so the bounds are the largest 32-bit
    // second count and the largest int id.
    const QDateTime before =
        m_historyCursor.open ? EpochSeconds::toDateTime(0xFFFFFFFFu) : m_historyCursor.time;
    const int beforeId =
        m_historyCursor.open ? std::numeric_limits<int>::max() : m_historyCursor.id;
    // A room with an empty device id pages share-link history; every other room pages its device's
    // history.
    const QList<HistoryInfo> page =
        m_devId.isEmpty() ? HistoryDao::instance()->shareLinkPage(before, beforeId, n)
                          : HistoryDao::instance()->devicePage(m_devId, before, beforeId, n);
    for (const HistoryInfo& info : page) {
        m_historyCursor.advanceTo(info.time(), info.id());
        // An entry added live before paging reached it is shown already.
        if (historyRow(info.id()) >= 0)
            continue;
        // Above the rows of the same second: pages come newest first. Not
        // simply on top, since a newer entry may have been added live.
        insertRow(new LoadHistoryItem(info, this), firstRowAtOrAfter(info.time()));
    }
    // The count covers every entry of the page, whether shown already or not, so loadPages can
    // compare it with n.
    return page.size();
}

int SlaveViewList::insertNotifications(const QList<NotificationInfo>& notes)
{
    for (const NotificationInfo& note : notes) {
        m_notificationCursor.advanceTo(note.time(), note.id());
        if (notificationRow(note.id()) >= 0)
            continue;
        const int at = timeInsertRow(note.time());
        // At a row without time, the remaining notes are not inserted.
        if (at < 0)
            break;
        insertRow(makeNotification(note), at);
    }
    // The count covers every note given, inserted or not.
    return notes.size();
}

NotificationItem* SlaveViewList::makeNotification(const NotificationInfo& note)
{
    auto* item = new NotificationItem(note, this);
    // A card the user deleted may have been the last under its date line.
    connect(item->core()->topBar(), &TopBarNotification::deleted, this,
            &SlaveViewList::refreshDateLinesLater);
    return item;
}

int SlaveViewList::loadPages(int n)
{
    return loadPages(n, false);
}

int SlaveViewList::loadPages(int n, bool unreadFollows)
{
    Batch batch(*this);
    // History rows find their place past date lines; notifications do not.
    const int b = loadHistoryPage(n);
    int result = b;
    // For example, with n = 4, a full page of 4 history entries fetches every notification back to
    // the oldest of them; a page of 1 asks for 3 notifications.
    if (!m_devId.isEmpty()) {
        const QDateTime before = m_notificationCursor.open ? EpochSeconds::toDateTime(0xFFFFFFFFu)
                                                           : m_notificationCursor.time;
        const int beforeId =
            m_notificationCursor.open ? std::numeric_limits<int>::max() : m_notificationCursor.id;
        NotificationDao* dao = NotificationDao::instance();
        // When the history page is full, everything that arrived between the
        // oldest entry and the notifications shown so far.
        const QList<NotificationInfo> notes =
            b == n ? dao->range(m_devId, before, beforeId, m_historyCursor.time)
                   : dao->page(m_devId, before, beforeId, n - b);
        // Date lines have no time for timeInsertRow, so they are cleared before notes go in;
        // syncDateLines below puts back the lines still needed.
        if (!notes.isEmpty())
            removeDateLines();
        result = b + insertNotifications(notes);
    }
    syncDateLines(unreadFollows);
    return result;
}

// The older of the two closed cursors, or the present time when neither has moved.
QDateTime SlaveViewList::pagingCursor() const
{
    QDateTime cursor;
    for (const Cursor* c : {&m_historyCursor, &m_notificationCursor}) {
        if (!c->open && (!cursor.isValid() || c->time < cursor))
            cursor = c->time;
    }
    return cursor.isValid() ? cursor : HistoryClock::now();
}

void SlaveViewList::loadUntil(const QDateTime& t)
{
    bool loaded = false;
    while (true) {
        // Pages in one at a time until the paged range reaches back before t or a page comes back
        // empty. The view jumps to the top only if something was loaded.
        if (pagingCursor() < t) {
            if (loaded)
                scrollToTop();
            return;
        }
        if (loadPages(1) <= 0)
            return;
        loaded = true;
    }
}

TransTaskItem* SlaveViewList::addTransTask(const TransTaskType& type,
                                           const TransFileStateList& states)
{
    Batch batch(*this);
    // Date lines come off first and are rebuilt after the task row is appended at the end.
    removeDateLines();
    auto* item = new TransTaskItem(m_devId, type, states, this);
    insertRow(item, count());
    rebuildDateLines();
    scrollToBottom();
    return item;
}

void SlaveViewList::addHistoryItem(int historyId)
{
    // An entry already shown is not added twice.
    if (historyRow(historyId) >= 0)
        return;
    const HistoryInfo info = HistoryDao::instance()->historyById(historyId);
    if (!info.isValid())
        return;
    removeDateLines();
    // A -1 from timeInsertRow leaves the entry out, but the date lines are still rebuilt.
    const int at = timeInsertRow(info.time());
    if (at >= 0)
        insertRow(new LoadHistoryItem(info, this), at);
    rebuildDateLines();
    scrollToBottom();
}

bool SlaveViewList::appendNotification(int notificationId)
{
    const NotificationInfo note = NotificationDao::instance()->byId(notificationId);
    if (!note.isValid())
        return false;
    insertRow(makeNotification(note), count());
    return true;
}

void SlaveViewList::addNotification(int notificationId)
{
    // A room made for this notification may have paged it in already.
    if (notificationRow(notificationId) >= 0)
        return;
    removeDateLines();
    appendNotification(notificationId);
    rebuildDateLines();
    // A hidden room scrolls to the bottom on its next show instead.
    if (isVisible())
        scrollToBottom();
    else
        m_scrollPending = true;
}

void SlaveViewList::updateNotification(int notificationId)
{
    removeDateLines();
    const int row = notificationRow(notificationId);
    // A changed notification's card is removed, and its fresh record is appended at the end
    // whatever its time.
    if (row >= 0)
        customItem(row)->requestRemove();
    appendNotification(notificationId);
    rebuildDateLines();
}

void SlaveViewList::clearHistory()
{
    removeDateLines();
    // Transfer tasks stay; only history and notification cards go.
    for (CustomItem* row : customItems()) {
        if (qobject_cast<LoadHistoryItem*>(row) || qobject_cast<NotificationItem*>(row))
            row->requestRemove();
    }
    // Paging starts over from the newest entry that is still visible.
    m_historyCursor = Cursor();
    m_notificationCursor = Cursor();
    rebuildDateLines();
    scrollToBottom();
}

void SlaveViewList::stopAllTransfers()
{
    for (CustomItem* row : customItems()) {
        if (auto* item = qobject_cast<TransTaskItem*>(row))
            item->stopTransfer();
    }
}

bool SlaveViewList::isTransferring() const
{
    for (CustomItem* row : customItems()) {
        if (qobject_cast<TransTaskItem*>(row))
            return true;
    }
    return false;
}

QDateTime SlaveViewList::lastItemTime() const
{
    for (int row = count() - 1; row >= 0; --row) {
        QDateTime t;
        if (itemTime(customItem(row), &t))
            return t;
    }
    // With no timed row, the result is the epoch's zero second.
    return QDateTime::fromSecsSinceEpoch(0);
}

void SlaveViewList::asyncLoad()
{
    // m_loading stops the scroll handler from posting another load while this one moves the bar.
    m_loading = true;
    {
        Batch batch(*this);
        loadPages(1, true);
        repositionUnreadLine();
    }
    // Setting the value to 1 moves the bar off the top, so scrolling back to the minimum loads the
    // following page.
    verticalScrollBar()->setValue(1);
    m_loading = false;
}

void SlaveViewList::recvScrollMoved(int value)
{
    // The load runs from a zero timer, after the scroll signal has returned.
    if (value == verticalScrollBar()->minimum() && !m_loading)
        QTimer::singleShot(0, this, SLOT(asyncLoad()));
}

void SlaveViewList::showEvent(QShowEvent* event)
{
    CustomList::showEvent(event);
    if (!m_devId.isEmpty()) {
        // Any old unread line goes, and a new one is placed at the device's last exposure; the
        // share-link room gets none.
        removeUnreadLines();
        placeUnreadLine(PeerDevDao::instance()->lastExposedTime(m_devId));
    }
    if (m_scrollPending)
        scrollToBottom();
    m_scrollPending = false;
}

void SlaveViewList::resizeEvent(QResizeEvent* event)
{
    for (CustomItem* row : customItems()) {
        if (row)
            row->setFixedWidth(width() - 5);
    }
    CustomList::resizeEvent(event);
}

void SlaveViewList::wheelEvent(QWheelEvent* event)
{
    // Every wheel turn is announced before the list scrolls.
    WheelEventSender::instance()->notifyWheel();
    CustomList::wheelEvent(event);
}

// Content rows are transfer tasks, history entries and notifications; date and unread lines are
// not.
bool SlaveViewList::isContentRow(int row) const
{
    const CustomItem* item = customItem(row);
    return qobject_cast<const TransTaskItem*>(item) || qobject_cast<const LoadHistoryItem*>(item) ||
           qobject_cast<const NotificationItem*>(item);
}

int SlaveViewList::firstContentRow() const
{
    for (int row = 0; row < count(); ++row) {
        if (isContentRow(row))
            return row;
    }
    // Gives 0 when there is no content row, where lastContentRow gives -1.
    return 0;
}

int SlaveViewList::lastContentRow() const
{
    for (int row = count() - 1; row >= 0; --row) {
        if (isContentRow(row))
            return row;
    }
    return -1;
}

bool SlaveViewList::focusRow(int row)
{
    if (!isContentRow(row))
        return false;
    scrollToItem(item(row), QAbstractItemView::EnsureVisible);
    m_currentRow = row;
    return true;
}

void SlaveViewList::moveToRow(int row, bool upwards)
{
    // Up to three rows are tried. Each is clamped into the list and, when it is not a content row,
    // stepped one row in the given direction. From row 3 with a date line at row 4, moving down
    // lands on row 5.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (row < 1)
            row = 0;
        if (row >= count())
            row = count() - 1;
        if (focusRow(row))
            return;
        row += upwards ? -1 : 1;
    }
}

void SlaveViewList::loadAtTop()
{
    asyncLoad();
    // After the load, the focus goes to the topmost content row.
    m_currentRow = firstContentRow();
}

void SlaveViewList::moveUp()
{
    // At the first content row, moving up loads an older page instead of moving.
    if (m_currentRow == firstContentRow())
        loadAtTop();
    else
        moveToRow(m_currentRow - 1, true);
}

void SlaveViewList::moveDown()
{
    moveToRow(m_currentRow + 1, false);
}

void SlaveViewList::moveHome()
{
    if (m_currentRow == firstContentRow())
        loadAtTop();
    else
        moveToRow(0, false);
}

void SlaveViewList::moveEnd()
{
    moveToRow(count() - 1, true);
}

void SlaveViewList::movePageUp()
{
    // Moves five rows up, or loads an older page when already at the first content row.
    if (m_currentRow == firstContentRow())
        loadAtTop();
    else
        moveToRow(m_currentRow - 5, false);
}

void SlaveViewList::movePageDown()
{
    // Moves five rows down, clamped at the last row.
    moveToRow(m_currentRow + 5, false);
}
