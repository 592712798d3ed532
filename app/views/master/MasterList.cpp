/*
 * Keeps the device list: row 0 is the home card and the rows after it are MasterDevItem entries.
 * rebuild() works out the wanted order, which is own devices, then ordinary recent devices and
 * then share-link receivers, each group newest first. place() then keeps the largest set of
 * existing entries that already stand in that relative order, removes the rest and inserts new
 * entries into the gaps. addDevice, reinsert, appendMissing and removeDevice change single rows,
 * and addDevice finds each row's section through sectionStart. A timer refreshes all entries from
 * one batched summary read, and one connection passes device state changes on to the entries of
 * that device. Entries make their widgets only when layout or scrolling brings them near the
 * screen, and resizing fits every row to the width left beside the scroll bar.
 */
#include "MasterList.h"

#include "AppDelays.h"
#include "CustomFont.h"
#include "DeviceSummaryDao.h"
#include "MasterDevItem.h"
#include "MasterHomeItem.h"
#include "PeerDevDao.h"
#include "RoomsPanelState.h"
#include "SlaveStateProvider.h"
#include "TextPixmapMaker.h"
#include "WheelEventSender.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QVector>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Rows moved by a page key, and the pixels left free for the vertical scroll bar.
constexpr int PageStep = 5;
constexpr int ScrollBarAllowance = 10;

// The longest run of positions that rises, as indexes into positions: the
// entries that can stay where they are while the others move around them.
QVector<int> longestRising(const QVector<int>& positions)
{
    QVector<int> tails; // per run length, the index ending the lowest such run
    QVector<int> previous(positions.size(), -1);
    for (int i = 0; i < positions.size(); ++i) {
        // tails[k] holds the index that ends the rising run of length k+1 with the lowest last
        // position. lower_bound finds the first run whose tail is not below positions[i]. The new
        // index replaces that tail, or it makes the longest run one longer. The comparison is
        // strict, so equal positions never extend a run.
        const auto at = std::lower_bound(
            tails.begin(), tails.end(), positions[i],
            [&positions](int index, int position) { return positions[index] < position; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QVector<int> run(tails.size());
    // Walks back through previous from the tail of the longest run and fills run from its end.
    // Example: positions {1,2,0} leave tails [2,1] and give run [0,1]. An empty input gives an
    // empty run.
    for (int i = tails.isEmpty() ? -1 : tails.last(), k = tails.size() - 1; i >= 0;
         i = previous[i], --k)
        run[k] = i;
    return run;
}

} // namespace

MasterList::MasterList(QWidget* parent) : CustomList(parent)
{
    // White and without a frame, by palette: a style sheet here would style
    // every entry's widgets too, which costs much with many entries.
    setFrameShape(QFrame::NoFrame);
    QPalette ground = viewport()->palette();
    ground.setColor(QPalette::Base, Qt::white);
    ground.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(ground);
    setPalette(ground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The home card must be appended first, because every row loop below starts at row 1.
    appendItem(MasterHomeItem::instance(this));
    connect(&m_refreshTimer, SIGNAL(timeout()), this, SLOT(refreshEntries()));
    // One connection for all entries: thousands of them would each be
    // called for every device's change, and each would be searched for and
    // cut when its entry goes.
    connect(SlaveStateProvider::instance(), &SlaveStateProvider::stateUpdated, this,
            &MasterList::passStateUpdate);
    // Every tick calls refreshEntries for all entries at once.
    m_refreshTimer.start(AppDelays::scaledMsecs(AppDelays::DeviceEntryRefresh));
}

void MasterList::refreshEntries()
{
    // One summary read serves every entry on this tick instead of one read per entry. An id
    // missing from the result gets a default DeviceSummary through value(), and the loop runs over
    // a list taken beforehand.
    const QList<MasterDevItem*> entries = deviceItems();
    QStringList ids;
    ids.reserve(entries.size());
    for (const MasterDevItem* entry : entries)
        ids.append(entry->devId());
    const QHash<QString, DeviceSummary> summaries = readSummaries(ids);
    for (MasterDevItem* entry : entries)
        entry->refresh(summaries.value(entry->devId()));
}

void MasterList::passStateUpdate(const QString& devId)
{
    // Compares every entry with the id, so one change costs one pass over the list.
    for (MasterDevItem* entry : deviceItems()) {
        if (entry->devId() == devId)
            entry->recvStateUpdated(devId);
    }
}

MasterList::~MasterList() = default;

MasterDevItem* MasterList::deviceItem(int row) const
{
    return qobject_cast<MasterDevItem*>(customItem(row));
}

MasterDevItem* MasterList::findDevice(const QString& devId) const
{
    const int row = rowOf(devId);
    return row < 0 ? nullptr : deviceItem(row);
}

int MasterList::rowOf(const QString& devId) const
{
    // Linear search from row 1 that skips rows which are not device entries; it returns the first
    // match, or -1 when there is none.
    for (int row = 1; row < count(); ++row) {
        const MasterDevItem* entry = deviceItem(row);
        if (entry && entry->devId() == devId)
            return row;
    }
    return -1;
}

QList<MasterDevItem*> MasterList::deviceItems() const
{
    QList<MasterDevItem*> entries;
    for (int row = 1; row < count(); ++row) {
        if (MasterDevItem* entry = deviceItem(row))
            entries.append(entry);
    }
    return entries;
}

QStringList MasterList::deviceIds() const
{
    QStringList ids;
    for (const MasterDevItem* entry : deviceItems())
        ids.append(entry->devId());
    return ids;
}

MasterDevItem* MasterList::makeItem(const DeviceSummary& summary, bool own)
{
    return new MasterDevItem(summary, own, this);
}

bool MasterList::insertAt(MasterDevItem* item, int row, const DeviceSummary& summary)
{
    // The width is fixed before the size hint is updated, so the hint uses the row's final width.
    insertItemAt(item, row);
    item->setFixedWidth(rowWidth());
    item->updateSizeHint();
    // A share-link receiver may be past its listing time already; it leaves
    // the list again at once.
    if (item->kind() == MasterDevItem::ShareLink)
        item->refresh(summary);
    // False when the entry left the list at once, as a stale share-link receiver does; callers
    // advance their row counter only on true.
    return item->listItem() != nullptr;
}

QHash<QString, DeviceSummary> MasterList::readSummaries(const QStringList& ids)
{
    return DeviceSummaryDao::instance()->summaries(ids, QDateTime::currentDateTime());
}

QStringList MasterList::sortedByActivity(const QStringList& ids,
                                         const QHash<QString, QDateTime>& activity)
{
    QStringList sorted = ids;
    // Newest activity first; stable_sort keeps the input order for equal times.
    std::stable_sort(sorted.begin(), sorted.end(), [&activity](const QString& a, const QString& b) {
        return activity.value(a) > activity.value(b);
    });
    return sorted;
}

void MasterList::rebuild(const QStringList& recentIds, const DevInfoMyList& ownDevices)
{
    // The selection is remembered by id and marked again after the rebuild, because entries may be
    // replaced.
    const QString selected = selectedDevice();
    QStringList ownIds;
    for (int i = 0; i < ownDevices.count(); ++i)
        ownIds.append(ownDevices.at(i).devId());
    const QHash<QString, DeviceSummary> summaries = readSummaries(ownIds + recentIds);

    RoomsPanelState* rooms = RoomsPanelState::current();
    QStringList ordinary;
    QStringList shareLink;
    QHash<QString, QDateTime> activity;
    for (const QString& id : recentIds) {
        // Only ordinary devices and share-link receivers become recent entries; ids of any other
        // type are skipped.
        const DeviceSummary& summary = *summaries.constFind(id);
        const int type = summary.type();
        if (type != PeerDevDao::Ordinary && type != PeerDevDao::ShareLinkReceiver)
            continue;
        activity.insert(id, rooms->latestActivity(summary));
        (type == PeerDevDao::Ordinary ? ordinary : shareLink).append(id);
    }

    QList<Placement> wanted;
    QSet<QString> listed;
    // Own devices go first, and an id that is both own and recent is listed only once, as own.
    // Example: own {A} and recent {A,B} give A as own, then B.
    for (const QString& id : ownIds) {
        wanted.append({id, true});
        listed.insert(id);
    }
    for (const QString& id :
         sortedByActivity(ordinary, activity) + sortedByActivity(shareLink, activity)) {
        if (listed.contains(id))
            continue;
        wanted.append({id, false});
        listed.insert(id);
    }

    // A visible view lays all rows out again for each row that changes its
    // size; hidden, it lays them out once when shown again.
    const bool visible = isVisible();
    if (visible)
        hide();
    const QListWidgetItem* home = item(0);
    // Predicts whether the scroll bar will be needed, because the bar cannot be asked while the
    // list is hidden. Example: a 192-pixel home card plus ten 71-pixel entries is 902 pixels,
    // which is more than a 600-pixel viewport, so the flag is true.
    m_barExpected = (home ? home->sizeHint().height() : 0) + wanted.size() * MasterDevItem::Height >
                    viewport()->height();
    place(wanted, summaries);
    if (!selected.isEmpty())
        selectDevice(selected);
    if (visible)
        show();
    // Reset once the list is shown, so rowWidth goes by the real scroll bar again.
    m_barExpected = false;
}

void MasterList::place(const QList<Placement>& wanted,
                       const QHash<QString, DeviceSummary>& summaries)
{
    QHash<QString, int> wantedAt;
    wantedAt.reserve(wanted.size());
    for (int i = 0; i < wanted.size(); ++i)
        wantedAt.insert(wanted.at(i).devId, i);

    // Entries of devices that stay, as many as keep their order among each
    // other, stay in place and are shown anew; the others go, and new entries
    // fill the gaps.
    QVector<MasterDevItem*> candidates;
    QVector<int> positions;
    QVector<MasterDevItem*> kept(wanted.size(), nullptr);
    const QList<MasterDevItem*> current = deviceItems();
    // An entry whose own flag differs from the wanted one is not a candidate and gets replaced;
    // its wanted index is removed, so each device has at most one candidate.
    for (MasterDevItem* entry : current) {
        const int at = wantedAt.value(entry->devId(), -1);
        if (at < 0 || wanted.at(at).own != entry->isOwn())
            continue;
        // A device listed twice keeps its first entry.
        wantedAt.remove(entry->devId());
        candidates.append(entry);
        positions.append(at);
    }
    // Example: current entries A,B,C are wanted as C,A,B. That gives positions [1,2,0], and the
    // longest rising run keeps A and B in place, while C is removed and made anew at row 1.
    for (int index : longestRising(positions))
        kept[positions.at(index)] = candidates.at(index);
    QSet<const MasterDevItem*> staying;
    for (const MasterDevItem* entry : kept) {
        if (entry)
            staying.insert(entry);
    }
    for (MasterDevItem* entry : current) {
        if (!staying.contains(entry))
            entry->requestRemove();
    }

    // Row 0 is the home card.
    int row = 1;
    // New entries are inserted at the running row, just before the next kept entry. The row
    // advances only for rows that are still listed after reuse or insertion, since a share-link
    // receiver may drop out at once.
    for (int i = 0; i < wanted.size(); ++i) {
        const DeviceSummary& summary = *summaries.constFind(wanted.at(i).devId);
        if (MasterDevItem* entry = kept.at(i)) {
            entry->reuse(summary);
            if (entry->listItem())
                ++row;
        } else if (insertAt(makeItem(summary, wanted.at(i).own), row, summary)) {
            ++row;
        }
    }
}

int MasterList::sectionStart(int kind) const
{
    // Sections run in the order own, recent, share-link, nearby. A kind's section starts at the
    // first entry of that kind or of a later section, and it starts at count() when no such entry
    // exists.
    for (int row = 1; row < count(); ++row) {
        const MasterDevItem* entry = deviceItem(row);
        if (!entry)
            continue;
        const int other = entry->kind();
        switch (kind) {
        case MasterDevItem::Own:
            return row;
        case MasterDevItem::Recent:
            if (other == MasterDevItem::Recent || other == MasterDevItem::Nearby ||
                other == MasterDevItem::ShareLink)
                return row;
            break;
        case MasterDevItem::ShareLink:
            if (other == MasterDevItem::Nearby || other == MasterDevItem::ShareLink)
                return row;
            break;
        case MasterDevItem::Nearby:
            if (other == MasterDevItem::Nearby)
                return row;
            break;
        default:
            return count();
        }
    }
    return count();
}

void MasterList::addDevice(const QString& devId, bool own)
{
    const int kind =
        own ? static_cast<int>(MasterDevItem::Own) : PeerDevDao::instance()->type(devId);
    // Types outside the enum's range from Recent to Own get no entry.
    if (kind < MasterDevItem::Recent || kind > MasterDevItem::Own)
        return;
    const int start = sectionStart(kind);
    int end = start;
    // end moves past the run of entries of the same kind that begins at start.
    while (end < count()) {
        const MasterDevItem* entry = deviceItem(end);
        if (!entry || entry->kind() != kind)
            break;
        ++end;
    }

    QStringList ids{devId};
    // Nearby entries are appended at the end of their section without a time order, so only the
    // other sections need their entries' summaries.
    if (kind != MasterDevItem::Nearby) {
        for (int r = start; r < end; ++r)
            ids.append(deviceItem(r)->devId());
    }
    const QHash<QString, DeviceSummary> summaries = readSummaries(ids);
    int row = end;
    if (kind != MasterDevItem::Nearby) {
        // Own and recent entries run by last activity, share-link receivers
        // by the time they received the link; a newcomer goes above entries
        // of equal time.
        RoomsPanelState* rooms = RoomsPanelState::current();
        const auto timeOf = [&](const QString& id) {
            const DeviceSummary& summary = *summaries.constFind(id);
            return kind == MasterDevItem::ShareLink ? summary.createTime()
                                                    : rooms->latestActivity(summary);
        };
        const QDateTime mine = timeOf(devId);
        for (int r = start; r < end; ++r) {
            // The newcomer goes above the first entry whose time is not later than its own.
            // Example: section times 10:00, 9:00, 8:00 and a newcomer at 9:00 put it at the 9:00
            // entry's row. With no such entry it goes to end.
            if (!(timeOf(deviceItem(r)->devId()) > mine)) {
                row = r;
                break;
            }
        }
    }
    const DeviceSummary& summary = *summaries.constFind(devId);
    insertAt(makeItem(summary, kind == MasterDevItem::Own), row, summary);
}

void MasterList::reinsert(const QString& devId)
{
    const QString selected = selectedDevice();
    bool own = false;
    bool hasPushId = false;
    // The old entry's own flag and push-id flag are kept for the new entry; a device without an
    // entry is added as not own.
    if (MasterDevItem* entry = findDevice(devId)) {
        own = entry->isOwn();
        hasPushId = entry->hasPushId();
        entry->requestRemove();
    }
    addDevice(devId, own);
    // Without the flag the device would drop out of the file manager's menu
    // until the next device query.
    if (MasterDevItem* moved = findDevice(devId))
        moved->setHasPushId(hasPushId);
    if (!selected.isEmpty())
        selectDevice(selected);
}

void MasterList::appendMissing(const QStringList& ids)
{
    const QString selected = selectedDevice();
    QSet<QString> listed;
    for (const QString& id : deviceIds())
        listed.insert(id);
    QStringList missing;
    // Skips ids already listed and repeated ids, then appends the rest as non-own entries at the
    // end in the given order, without sorting.
    for (const QString& id : ids) {
        if (listed.contains(id))
            continue;
        missing.append(id);
        listed.insert(id);
    }
    const QHash<QString, DeviceSummary> summaries = readSummaries(missing);
    for (const QString& id : missing) {
        const DeviceSummary& summary = *summaries.constFind(id);
        insertAt(makeItem(summary, false), count(), summary);
    }
    if (!selected.isEmpty())
        selectDevice(selected);
}

bool MasterList::removeDevice(const QString& devId)
{
    MasterDevItem* entry = findDevice(devId);
    if (!entry)
        return false;
    entry->requestRemove();
    return true;
}

void MasterList::selectDevice(const QString& devId)
{
    // Marks exactly the entries with this id, so an empty or unknown id clears every mark.
    for (MasterDevItem* entry : deviceItems())
        entry->setSelectedMark(entry->devId() == devId);
}

QString MasterList::selectedDevice() const
{
    const int row = selectedRow();
    return row > 0 ? deviceItem(row)->devId() : QString();
}

int MasterList::selectedRow() const
{
    for (int row = 1; row < count(); ++row) {
        const MasterDevItem* entry = deviceItem(row);
        if (entry && entry->isSelectedMark())
            return row;
    }
    // Row 0 is the home card, so 0 means no selection, and selectedDevice then returns an empty
    // string.
    return 0;
}

QString MasterList::moveToRow(int row, bool upwards)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Clamps the row to the device rows and tries at most three rows, stepping over rows that
        // are not device entries. Example: moveUp with no selection asks for row -1, which becomes
        // row 1.
        row = std::max(1, std::min(row, count() - 1));
        if (MasterDevItem* entry = deviceItem(row)) {
            selectDevice(entry->devId());
            scrollToItem(item(row));
            return entry->devId();
        }
        row += upwards ? -1 : 1;
    }
    return QString();
}

QString MasterList::moveUp()
{
    return moveToRow(selectedRow() - 1, true);
}

QString MasterList::moveDown()
{
    return moveToRow(selectedRow() + 1, false);
}

QString MasterList::moveHome()
{
    return moveToRow(1, false);
}

QString MasterList::moveEnd()
{
    return moveToRow(count() - 1, true);
}

QString MasterList::movePageUp()
{
    return moveToRow(selectedRow() - PageStep, false);
}

QString MasterList::movePageDown()
{
    return moveToRow(selectedRow() + PageStep, false);
}

int MasterList::rowWidth() const
{
    // Whether the bar is up, not whether it is on screen: a rebuild hides the
    // list, and rows fitted then would all be fitted again when it shows.
    const bool bar = m_barExpected || verticalScrollBar()->isVisibleTo(this);
    // Rows stay 10 pixels narrower while the scroll bar is up or expected.
    return width() - (bar ? ScrollBarAllowance : 0);
}

void MasterList::fitRows()
{
    const int rowsWidth = rowWidth();
    for (CustomItem* row : customItems()) {
        // Rows fitted already are left alone: the list holds thousands.
        if (!row || (row->minimumWidth() == rowsWidth && row->maximumWidth() == rowsWidth))
            continue;
        row->setFixedWidth(rowsWidth);
        row->updateSizeHint();
    }
}

void MasterList::fillVisibleEntries()
{
    if (!isVisible())
        return;
    // The rows on screen and those of the next screen, so that scrolling
    // shows entries complete.
    const int reach = 2 * viewport()->height();
    const QModelIndex top = indexAt(QPoint(0, 0));
    for (int row = top.isValid() ? top.row() : 0; row < count(); ++row) {
        const QRect place = visualItemRect(item(row));
        if (!place.isValid() || place.top() > reach)
            break;
        if (MasterDevItem* entry = deviceItem(row))
            entry->ensureContent();
    }
}

void MasterList::updateGeometries()
{
    // Layouts and scrolling both change which rows are near the screen, so both make the missing
    // widgets.
    CustomList::updateGeometries();
    fillVisibleEntries();
}

void MasterList::scrollContentsBy(int dx, int dy)
{
    CustomList::scrollContentsBy(dx, dy);
    fillVisibleEntries();
}

void MasterList::resizeEvent(QResizeEvent* event)
{
    CustomList::resizeEvent(event);
    fitRows();
}

void MasterList::wheelEvent(QWheelEvent* event)
{
    // The wheel is reported before the base class scrolls.
    WheelEventSender::instance()->notifyWheel();
    CustomList::wheelEvent(event);
}

void MasterList::paintEvent(QPaintEvent* event)
{
    CustomList::paintEvent(event);
    // More than one row means at least one device entry besides the home card. Otherwise a picture
    // and two text lines are drawn below the list's vertical centre, at offsets of 40, 140 and 162
    // pixels.
    if (count() > 1)
        return;
    QPainter painter(viewport());
    const QPixmap picture(QStringLiteral(":resource/master/list_empty.png"));
    painter.drawPixmap((viewport()->width() - picture.width()) / 2,
                       (height() - picture.height()) / 2 + 40, picture);
    const QFont font = CustomFont(12).font();
    const QColor grey(178, 178, 178);
    const QPixmap first =
        TextPixmapMaker::instance()->makePixmap(tr("No Recent Device Found."), font, grey);
    const QPixmap second =
        TextPixmapMaker::instance()->makePixmap(tr("Send Files now."), font, grey);
    painter.drawPixmap((viewport()->width() - first.width()) / 2,
                       (height() - first.height()) / 2 + 140, first);
    painter.drawPixmap((viewport()->width() - second.width()) / 2,
                       (height() - second.height()) / 2 + 162, second);
}
