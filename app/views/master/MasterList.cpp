#include "MasterList.h"

#include "CustomFont.h"
#include "MasterDevItem.h"
#include "MasterHomeItem.h"
#include "PeerDevDao.h"
#include "RoomsPanelState.h"
#include "TextPixmapMaker.h"
#include "WheelEventSender.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int PageStep = 5;
constexpr int ScrollBarAllowance = 10;

} // namespace

MasterList::MasterList(QWidget* parent) : CustomList(parent)
{
    setStyleSheet(QStringLiteral(
        "QListWidget{background:rgb(255,255,255); border-style: solid; border-width:0px; "
        "border-color: rgb(255,255,255);}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    appendItem(MasterHomeItem::instance(this));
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

MasterDevItem* MasterList::makeItem(const QString& devId, bool own)
{
    return new MasterDevItem(devId, own, this);
}

void MasterList::insertAt(MasterDevItem* item, int row)
{
    insertItemAt(item, row);
    item->setFixedWidth(rowWidth());
    item->updateSizeHint();
    // A share-link receiver may be past its listing time already; it leaves
    // the list again at once.
    if (item->kind() == MasterDevItem::ShareLink)
        item->refresh();
}

QStringList MasterList::sortedByActivity(const QStringList& ids,
                                         const QHash<QString, QDateTime>& activity)
{
    QStringList sorted = ids;
    std::stable_sort(sorted.begin(), sorted.end(), [&activity](const QString& a, const QString& b) {
        return activity.value(a) > activity.value(b);
    });
    return sorted;
}

void MasterList::rebuild(const QStringList& recentIds, const DevInfoMyList& ownDevices)
{
    const QString selected = selectedDevice();
    setUpdatesEnabled(false);
    for (MasterDevItem* entry : deviceItems())
        entry->requestRemove();

    PeerDevDao* devices = PeerDevDao::instance();
    RoomsPanelState* rooms = RoomsPanelState::current();
    QStringList ordinary;
    QStringList shareLink;
    QHash<QString, QDateTime> activity;
    for (const QString& id : recentIds) {
        const int type = devices->type(id);
        if (type != PeerDevDao::Ordinary && type != PeerDevDao::ShareLinkReceiver)
            continue;
        activity.insert(id, rooms->lastActivityTime(id));
        (type == PeerDevDao::Ordinary ? ordinary : shareLink).append(id);
    }
    const QStringList ordered =
        sortedByActivity(ordinary, activity) + sortedByActivity(shareLink, activity);

    QSet<QString> listed;
    for (int i = 0; i < ownDevices.count(); ++i) {
        const QString id = ownDevices.at(i).devId();
        insertAt(makeItem(id, true), count());
        listed.insert(id);
    }
    for (const QString& id : ordered) {
        if (listed.contains(id))
            continue;
        insertAt(makeItem(id, false), count());
        listed.insert(id);
    }
    if (!selected.isEmpty())
        selectDevice(selected);
    setUpdatesEnabled(true);
}

int MasterList::sectionStart(int kind) const
{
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
    if (kind < MasterDevItem::Recent || kind > MasterDevItem::Own)
        return;
    const int start = sectionStart(kind);
    int end = start;
    while (end < count()) {
        const MasterDevItem* entry = deviceItem(end);
        if (!entry || entry->kind() != kind)
            break;
        ++end;
    }

    int row = end;
    if (kind != MasterDevItem::Nearby) {
        // Own and recent entries run by last activity, share-link receivers
        // by the time they received the link; a newcomer goes above entries
        // of equal time.
        RoomsPanelState* rooms = RoomsPanelState::current();
        PeerDevDao* devices = PeerDevDao::instance();
        const auto timeOf = [&](const QString& id) {
            return kind == MasterDevItem::ShareLink ? devices->createTime(id)
                                                    : rooms->lastActivityTime(id);
        };
        const QDateTime mine = timeOf(devId);
        for (int r = start; r < end; ++r) {
            if (!(timeOf(deviceItem(r)->devId()) > mine)) {
                row = r;
                break;
            }
        }
    }
    insertAt(makeItem(devId, kind == MasterDevItem::Own), row);
}

void MasterList::reinsert(const QString& devId)
{
    const QString selected = selectedDevice();
    bool own = false;
    if (MasterDevItem* entry = findDevice(devId)) {
        own = entry->isOwn();
        entry->requestRemove();
    }
    addDevice(devId, own);
    if (!selected.isEmpty())
        selectDevice(selected);
}

void MasterList::appendMissing(const QStringList& ids)
{
    const QString selected = selectedDevice();
    QSet<QString> listed;
    for (const QString& id : deviceIds())
        listed.insert(id);
    for (const QString& id : ids) {
        if (listed.contains(id))
            continue;
        insertAt(makeItem(id, false), count());
        listed.insert(id);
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
    return 0;
}

QString MasterList::moveToRow(int row, bool upwards)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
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
    return width() - (verticalScrollBar()->isVisible() ? ScrollBarAllowance : 0);
}

void MasterList::fitRows()
{
    const int rowsWidth = rowWidth();
    for (CustomItem* row : customItems()) {
        if (!row)
            continue;
        row->setFixedWidth(rowsWidth);
        row->updateSizeHint();
    }
}

void MasterList::resizeEvent(QResizeEvent* event)
{
    CustomList::resizeEvent(event);
    fitRows();
}

void MasterList::wheelEvent(QWheelEvent* event)
{
    WheelEventSender::instance()->notifyWheel();
    CustomList::wheelEvent(event);
}

void MasterList::paintEvent(QPaintEvent* event)
{
    CustomList::paintEvent(event);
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
