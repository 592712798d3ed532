/*
 * Holds a list whose rows are ShareLinkItem entries above TransTaskItem upload cards, told apart
 * by qobject_cast. History is read from HistoryDao in pages before a cut-off time, and each older
 * entry is prepended. Scrolling to the top asks for the next page until a short page sets
 * m_exhausted. Single entries are inserted at the history boundary and upload cards are appended.
 * Every row is kept as wide as the viewport.
 */
#include "ShareLinkList.h"

#include "HistoryDao.h"
#include "ShareLinkItem.h"
#include "TransTaskItem.h"

#include <QScrollBar>
#include <QSet>

namespace {

constexpr int PageRows = 3;

} // namespace

ShareLinkList::ShareLinkList(QWidget* parent) : CustomList(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListWidget{background:transparent; border:0px;}"));
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(scrolled(int)));
}

ShareLinkList::~ShareLinkList() = default;

QList<ShareLinkItem*> ShareLinkList::historyItems() const
{
    QList<ShareLinkItem*> entries;
    for (CustomItem* row : customItems()) {
        if (auto* entry = qobject_cast<ShareLinkItem*>(row))
            entries.append(entry);
    }
    return entries;
}

QList<TransTaskItem*> ShareLinkList::transItems() const
{
    QList<TransTaskItem*> cards;
    for (CustomItem* row : customItems()) {
        if (auto* card = qobject_cast<TransTaskItem*>(row))
            cards.append(card);
    }
    return cards;
}

// Scans every row and returns one past the last ShareLinkItem, or 0 when there is none, so a new
// entry then goes at the top.
int ShareLinkList::historyEnd() const
{
    int end = 0;
    for (int row = 0; row < count(); ++row) {
        if (qobject_cast<ShareLinkItem*>(customItem(row)))
            end = row + 1;
    }
    return end;
}

void ShareLinkList::loadFirstPage()
{
    if (m_loaded)
        return;
    m_loaded = true;
    loadNextPage();
    // The newest entries sit at the bottom, so the first view scrolls there.
    scrollToBottom();
}

bool ShareLinkList::loadNextPage()
{
    if (m_exhausted)
        return false;
    const QList<ShareLinkItem*> shown = historyItems();
    // Pages go by whole seconds: the page below the oldest entry shown starts
    // at that entry's second again, so entries sharing it are neither lost
    // nor shown twice.
    QDateTime before = QDateTime::currentDateTime().addYears(100);
    QSet<int> shownIds;
    int sameSecond = 0;
    if (!shown.isEmpty()) {
        // Because pages are prepended, the first row is the oldest one shown.
        const QDateTime oldest = shown.first()->time();
        // Example: the oldest entry shown is at 10:00:05, and two shown entries share that second.
        // Then before becomes 10:00:06 and the limit becomes 22, so once those two ids are
        // skipped, up to 20 new entries remain.
        before = oldest.addSecs(1);
        for (const ShareLinkItem* entry : shown) {
            shownIds.insert(entry->mainId());
            if (entry->time().toSecsSinceEpoch() == oldest.toSecsSinceEpoch())
                ++sameSecond;
        }
    }
    const QList<HistoryInfo> page =
        HistoryDao::instance()->shareLinkPage(before, PageSize + sameSecond);
    int added = 0;
    for (const HistoryInfo& entry : page) {
        if (shownIds.contains(entry.id()))
            continue;
        // The page runs newest first; each older entry goes on top.
        auto* row = new ShareLinkItem(entry, this);
        prependItem(row);
        fitRow(row);
        ++added;
    }
    // A page shorter than the limit means no older entries remain, and later calls return false at
    // once.
    if (page.size() < PageSize + sameSecond)
        m_exhausted = true;
    // A page holding only ids already shown adds nothing and returns false, even though the list
    // is not marked exhausted.
    return added > 0;
}

void ShareLinkList::scrolled(int value)
{
    // Reads a page only at the very top, only after the first page has loaded, and only while
    // older entries remain.
    if (value != verticalScrollBar()->minimum() || !m_loaded || m_exhausted)
        return;
    const int before = count();
    if (!loadNextPage())
        return;
    // Keep the entry that was at the top in view.
    scrollToItem(item(count() - before), QAbstractItemView::PositionAtTop);
}

TransTaskItem* ShareLinkList::addTransTask(const TransFileStateList& files)
{
    auto* card =
        new TransTaskItem(QString(), TransTaskType(TransTaskType::SendUpload), files, this);
    appendItem(card);
    fitRow(card);
    scrollToBottom();
    return card;
}

void ShareLinkList::addHistoryItem(int mainId)
{
    const HistoryInfo entry = HistoryDao::instance()->historyById(mainId);
    if (!entry.isValid())
        return;
    // An id that is already shown is ignored.
    for (const ShareLinkItem* shown : historyItems()) {
        if (shown->mainId() == mainId)
            return;
    }
    auto* row = new ShareLinkItem(entry, this);
    // Goes below the last history entry and above any upload cards.
    insertItemAt(row, historyEnd());
    fitRow(row);
}

bool ShareLinkList::isTransferring() const
{
    return !transItems().isEmpty();
}

void ShareLinkList::stopAllTransfers()
{
    for (TransTaskItem* card : transItems())
        card->stopTransfer();
}

void ShareLinkList::clearHistory()
{
    for (ShareLinkItem* entry : historyItems())
        entry->requestRemove();
}

int ShareLinkList::firstVisibleRow() const
{
    // A point one pixel inside the top-left corner finds the row at the top edge; empty space
    // gives row 0.
    const QListWidgetItem* top = itemAt(viewport()->rect().topLeft() + QPoint(1, 1));
    return top ? row(top) : 0;
}

void ShareLinkList::showRow(int target)
{
    if (count() == 0)
        return;
    // qBound clamps the target, so moves past either end land on the first or the last row.
    scrollToItem(item(qBound(0, target, count() - 1)), QAbstractItemView::PositionAtTop);
}

void ShareLinkList::moveUp()
{
    showRow(firstVisibleRow() - 1);
}

void ShareLinkList::moveDown()
{
    showRow(firstVisibleRow() + 1);
}

void ShareLinkList::moveHome()
{
    showRow(0);
}

void ShareLinkList::moveEnd()
{
    scrollToBottom();
}

void ShareLinkList::movePageUp()
{
    showRow(firstVisibleRow() - PageRows);
}

void ShareLinkList::movePageDown()
{
    showRow(firstVisibleRow() + PageRows);
}

void ShareLinkList::fitRow(CustomItem* row)
{
    // The row takes the viewport width before its size hint is recomputed; resizeEvent repeats
    // this for every row.
    row->setFixedWidth(viewport()->width());
    row->updateSizeHint();
}

void ShareLinkList::resizeEvent(QResizeEvent* event)
{
    CustomList::resizeEvent(event);
    for (CustomItem* row : customItems()) {
        if (row)
            fitRow(row);
    }
}
