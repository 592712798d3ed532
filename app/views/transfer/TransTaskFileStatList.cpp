#include "TransTaskFileStatList.h"

#include "AppDelays.h"
#include "FileStatItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>

TransTaskFileStatList::TransTaskFileStatList(const TransTaskType& type,
                                             const TransFileStateList& files, QWidget* parent)
    : CustomList(parent), m_type(type), m_states(files)
{
    setStyleSheet(QStringLiteral(
        "QListWidget{background-color:#ECECEC; border-style: solid; border-width:1px 1px 0px "
        "1px; border-color: #DEDEDE;}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is a file row of one height: the layout need not ask each.
    setUniformItemSizes(true);
    setFixedHeight(0);
    m_follow.setSingleShot(true);
    m_follow.setInterval(AppDelays::scaledMsecs(AppDelays::CardListFollow));
    connect(&m_follow, SIGNAL(timeout()), this, SLOT(followFileInProgress()));
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(showVisibleRows()));
}

TransTaskFileStatList::~TransTaskFileStatList() = default;

void TransTaskFileStatList::expand()
{
    if (!m_built) {
        m_built = true;
        m_autoScrollRow = 0;
        // A list on screen opens empty and fills once it has been drawn, so
        // that the card's first frame waits for none of its rows.
        if (isVisible())
            m_fillAfterPaint = true;
        else
            QTimer::singleShot(0, this, SLOT(updateListAsync()));
    }
    const int n = m_states.count();
    setFixedHeight(n > 3 ? 172 : n * 56 + 4);
}

void TransTaskFileStatList::collapse()
{
    setFixedHeight(0);
}

void TransTaskFileStatList::updateListAsync()
{
    clearAll();
    m_rowWidgets.clear();
    m_rowHeight = 0;
    ++m_fillRun;
    addRows(m_fillRun);
}

void TransTaskFileStatList::addRows(int run)
{
    if (run != m_fillRun)
        return;
    // The rows go in by the hundred, and the widgets of the rows on screen
    // one by one, as many as fit in a short slice of the event loop's time;
    // the rest follow in the next passes, so that the card's first frames
    // wait for none of them. A step must stay well inside the slice on a
    // busy machine, since the slice is only checked between steps.
    constexpr int RowsPerStep = 100;
    constexpr qint64 SliceMs = 4;
    QElapsedTimer slice;
    slice.start();
    const int n = m_states.count();
    bool widgetsMissing = true;
    while (count() < n || widgetsMissing) {
        const int from = count();
        const int to = qMin(n, from + RowsPerStep);
        if (from < to) {
            QStringList texts;
            texts.reserve(to - from);
            for (int row = from; row < to; ++row)
                texts.append(QString());
            addItems(texts);
            if (m_rowHeight == 0) {
                buildRow(0);
                m_rowHeight = item(0)->sizeHint().height();
            }
            const QSize size = item(0)->sizeHint();
            for (int row = qMax(from, 1); row < to; ++row)
                item(row)->setSizeHint(size);
        }
        if (slice.elapsed() < SliceMs)
            widgetsMissing = buildNextVisibleRow();
        if (slice.elapsed() >= SliceMs)
            break;
    }
    m_filling = count() < n;
    if (m_filling) {
        QTimer::singleShot(0, this, [this, run] { addRows(run); });
        return;
    }
    // The last rows are in: the rows on screen have their widgets when the
    // list is complete.
    showVisibleRows();
}

FileStatItem* TransTaskFileStatList::rowWidget(int row) const
{
    const auto found = m_rowWidgets.find(row);
    return found == m_rowWidgets.end() ? nullptr : found->second;
}

void TransTaskFileStatList::buildRow(int row)
{
    auto* widget = new FileStatItem(m_type, m_states.at(row), this);
    widget->setFixedWidth(width() - 5);
    QListWidgetItem* listItem = item(row);
    widget->setListItem(listItem);
    // Known before the view places it.
    m_rowWidgets.emplace(row, widget);
    setItemWidget(listItem, widget);
}

void TransTaskFileStatList::reuseRow(int row, FileStatItem* widget)
{
    widget->showFile(m_states.at(row));
    QListWidgetItem* listItem = item(row);
    widget->moveToListItem(listItem);
    m_rowWidgets.emplace(row, widget);
    setItemWidget(listItem, widget);
}

std::vector<int> TransTaskFileStatList::widgetRows() const
{
    std::vector<int> rows;
    rows.reserve(m_rowWidgets.size());
    for (const auto& row : m_rowWidgets)
        rows.push_back(row.first);
    return rows;
}

std::pair<int, int> TransTaskFileStatList::visibleRows() const
{
    if (m_rowHeight <= 0 || count() == 0 || height() <= 0)
        return {0, -1};
    const int top = verticalScrollBar()->value();
    return {qMax(0, top / m_rowHeight - 1), qMin(count() - 1, (top + height()) / m_rowHeight + 1)};
}

bool TransTaskFileStatList::buildNextVisibleRow()
{
    const auto [first, last] = visibleRows();
    int row = first;
    while (row <= last && rowWidget(row))
        ++row;
    if (row > last)
        return false;
    buildRow(row);
    while (row <= last && rowWidget(row))
        ++row;
    return row <= last;
}

void TransTaskFileStatList::showVisibleRows()
{
    if (m_rowHeight <= 0 || count() == 0)
        return;
    const auto [first, last] = visibleRows();
    // The widgets of the rows that leave the view go to the rows that enter
    // it: while the list follows the file in progress it moves every few
    // tenths of a second, and a new row widget costs a style and a size pass.
    std::vector<FileStatItem*> spare;
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (it->first < first || it->first > last) {
            FileStatItem* widget = it->second;
            // The view lets go of the widget by deleting it once control is
            // back in the loop: that deletion is called off while the widget
            // waits for its next row.
            removeItemWidget(item(it->first));
            QCoreApplication::removePostedEvents(widget, QEvent::DeferredDelete);
            widget->hide();
            spare.push_back(widget);
            it = m_rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (rowWidget(row))
            continue;
        if (spare.empty()) {
            buildRow(row);
        } else {
            reuseRow(row, spare.back());
            spare.pop_back();
        }
    }
    for (FileStatItem* widget : spare)
        widget->deleteLater();
}

void TransTaskFileStatList::updateState(const TransFileState& state)
{
    const int row = m_states.indexOf(state);
    if (row < 0)
        return;
    m_states.replace(state);
    if (!m_built)
        return;
    if (!m_userScrolled && state.state() == TransFileState::Done) {
        int next = m_states.count() - 1;
        for (int i = row + 1; i < m_states.count(); ++i) {
            if (m_states.at(i).state() < TransFileState::Done) {
                next = i;
                break;
            }
        }
        m_autoScrollRow = next;
        if (!m_follow.isActive())
            m_follow.start();
    }
    if (FileStatItem* widget = rowWidget(row))
        widget->setState(state);
}

void TransTaskFileStatList::followFileInProgress()
{
    if (!m_userScrolled && m_autoScrollRow < count())
        scrollToItem(item(m_autoScrollRow), QAbstractItemView::EnsureVisible);
}

void TransTaskFileStatList::setAllStates(int statusCode)
{
    for (int i = 0; i < m_states.count(); ++i) {
        const TransFileState& f = m_states.at(i);
        // A file done stays as it is: at the end of a large transfer nearly
        // all are, and each would cost a new state and a look-up.
        if (f.state() == TransFileState::Done)
            continue;
        int end;
        if (statusCode == 257)
            end = TransFileState::Done;
        else if (statusCode == 258)
            end = m_canceled ? FileStatItem::CancelledByUser : FileStatItem::CancelledByPeer;
        else
            end = FileStatItem::Failed;
        const TransFileState ended(f.id(), f.filePath(), f.fileName(), f.fileSize(), f.transSize(),
                                   end);
        if (end == TransFileState::Done)
            m_states.replace(ended);
        else
            updateState(ended);
    }
}

void TransTaskFileStatList::paintEvent(QPaintEvent* event)
{
    CustomList::paintEvent(event);
    if (m_fillAfterPaint) {
        m_fillAfterPaint = false;
        QTimer::singleShot(0, this, SLOT(updateListAsync()));
    }
}

void TransTaskFileStatList::wheelEvent(QWheelEvent* event)
{
    m_userScrolled = true;
    CustomList::wheelEvent(event);
}

void TransTaskFileStatList::resizeEvent(QResizeEvent* event)
{
    for (const auto& row : m_rowWidgets)
        row.second->setFixedWidth(width() - 5);
    CustomList::resizeEvent(event);
    // While the list fills, its steps give the rows on screen their widgets.
    if (!m_filling)
        showVisibleRows();
}
