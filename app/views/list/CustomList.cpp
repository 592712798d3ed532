#include "CustomList.h"

#include "CustomItem.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>

namespace {
// Passes run again after a pass whose own changes moved rows; a row that
// changes its size on every pass must not hold the list for good.
constexpr int MaxPassesInARow = 3;
} // namespace

CustomList::CustomList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setStyleSheet(scrollBarStyle());
}

CustomList::~CustomList() = default;

QString CustomList::scrollBarStyle()
{
    return QStringLiteral(
        "QScrollBar:vertical {border: 3px solid transparent; background: transparent; "
        "width:12px; }"
        "QScrollBar::handle:vertical {background: rgb(209, 209, 209); min-height: 45px; "
        "border-radius: 3px;}"
        "QScrollBar::add-line:vertical { border:none; background: none;}"
        "QScrollBar::sub-line:vertical { border:none; background: none;}"
        "QScrollBar::add-page:vertical { background: none; }"
        "QScrollBar::sub-page:vertical { background: none; }");
}

QString CustomList::keyOf(const QListWidgetItem* item)
{
    return QString::asprintf("%8p", static_cast<const void*>(item));
}

void CustomList::appendItem(CustomItem* item)
{
    addItemAt(item, count());
}

void CustomList::insertItemAt(CustomItem* item, int row)
{
    addItemAt(item, row);
}

void CustomList::prependItem(CustomItem* item)
{
    addItemAt(item, 0);
}

void CustomList::addItemAt(CustomItem* widget, int row)
{
    auto* item = new QListWidgetItem(nullptr, 0);
    insertItem(row, item);
    widget->setListItem(item);
    setItemWidget(item, widget);
    m_rows.insert(keyOf(item), item);
    // Shown where it happens to be until a pass places or hides it.
    m_watched.append(QPersistentModelIndex(indexFromItem(item)));
}

void CustomList::appendDataRows(int n)
{
    if (n <= 0)
        return;
    {
        const Batch batch(*this);
        int row = count();
        const int end = row + n;
        if (!m_dataRowSize.isValid()) {
            // Given its widget, not yet placed, to learn the size.
            insertItem(row, new QListWidgetItem(nullptr, 0));
            placeDataRow(model()->index(row, 0), QRect());
            m_dataRowSize = item(row)->sizeHint();
            ++row;
        }
        for (; row < end; ++row) {
            auto* item = new QListWidgetItem(nullptr, 0);
            item->setSizeHint(m_dataRowSize);
            insertItem(row, item);
        }
    }
    // A hidden list is placed too: its owner may read the rows in view
    // before it is shown.
    if (!isVisible())
        updateEditorGeometries();
}

CustomItem* CustomList::makeRowWidget(int)
{
    return nullptr;
}

void CustomList::reuseRowWidget(CustomItem*, int) {}

CustomList::Batch::Batch(CustomList& list) : m_list(list)
{
    ++m_list.m_batchDepth;
}

CustomList::Batch::~Batch()
{
    if (--m_list.m_batchDepth > 0 || !m_list.m_placePending)
        return;
    if (m_list.isVisible())
        m_list.updateEditorGeometries();
}

void CustomList::updateEditorGeometries()
{
    if (m_batchDepth > 0) {
        m_placePending = true;
        return;
    }
    // A pending layout runs first and places the rows when it is done.
    const quint64 before = m_placements;
    executeDelayedItemsLayout();
    if (m_placements == before)
        placeRowWidgets();
}

void CustomList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    updateEditorGeometries();
}

// A pass asks for the places of the rows it shows: a row that enters the view
// may change its size and so move the rows below it, and a change that
// needs a layout runs that layout within the pass. The pass that was
// interrupted runs again when it is done.
void CustomList::placeRowWidgets()
{
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    for (int pass = 0; pass < MaxPassesInARow; ++pass) {
        m_placeAgain = false;
        ++m_placements;
        m_placePending = false;
        placeRowsAroundView();
        if (!m_placeAgain)
            break;
    }
    m_placing = false;
}

// Only the rows on screen are shown: a shown widget that moves costs its
// siblings' repaint bookkeeping, so moving every row of a long list on each
// change would make every change cost more the longer the list grows. The
// rows off screen wait hidden, or without a widget, and are placed when they
// scroll into view.
void CustomList::placeRowsAroundView()
{
    const QRect visible = viewport()->rect();
    // Rows with a widget of their own within a screen of what is shown keep
    // what they show, so that scrolling back and forth does not make it over
    // and over.
    const QRect near = visible.adjusted(0, -visible.height(), 0, visible.height());
    const bool shown = isVisible() && !visible.isEmpty();
    const auto [first, last] = rowsCrossing(near);
    // Where the row shows, or an invalid rectangle when it is out of view.
    const auto placeOf = [&](int row) {
        if (row < first || row > last)
            return QRect();
        const QRect rect = rowRect(row);
        return rect.isValid() && rect.intersects(visible) ? rect : QRect();
    };

    for (auto it = m_dataRowWidgets.begin(); it != m_dataRowWidgets.end();) {
        if (it->index.isValid() && placeOf(it->index.row()).isValid()) {
            ++it;
            continue;
        }
        hideRowWidget(it->widget);
        it->widget->detach();
        m_spareWidgets.push_back(it->widget);
        it = m_dataRowWidgets.erase(it);
    }

    QList<QPersistentModelIndex> watched;
    for (const QPersistentModelIndex& index : qAsConst(m_watched)) {
        if (!index.isValid() || (index.row() >= first && index.row() <= last))
            continue;
        QWidget* widget = indexWidget(index);
        if (!widget)
            continue;
        hideRowWidget(widget);
        auto* custom = dynamic_cast<CustomItem*>(widget);
        if (shown && (!custom || custom->farFromView()))
            continue;
        watched.append(index);
    }

    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        const QRect rect = placeOf(row);
        QWidget* widget = indexWidget(index);
        if (!widget) {
            if (rect.isValid())
                placeDataRow(index, rect);
            continue;
        }
        if (rect.isValid()) {
            if (auto* custom = dynamic_cast<CustomItem*>(widget))
                custom->enterView();
            widget->setGeometry(rect);
            widget->show();
        } else {
            hideRowWidget(widget);
        }
        watched.append(QPersistentModelIndex(index));
    }
    m_watched = watched;
}

void CustomList::placeDataRow(const QModelIndex& index, const QRect& rect)
{
    const int row = index.row();
    const auto held =
        std::find_if(m_dataRowWidgets.begin(), m_dataRowWidgets.end(),
                     [row](const DataRowWidget& shown) { return shown.index.row() == row; });
    CustomItem* widget = held == m_dataRowWidgets.end() ? nullptr : held->widget;
    if (!widget) {
        widget = widgetForDataRow(row);
        if (!widget)
            return;
        m_dataRowWidgets.push_back({QPersistentModelIndex(index), widget});
    }
    if (!rect.isValid())
        return;
    widget->enterView();
    widget->setGeometry(rect);
    widget->show();
}

CustomItem* CustomList::widgetForDataRow(int row)
{
    if (!m_spareWidgets.empty()) {
        CustomItem* widget = m_spareWidgets.back();
        m_spareWidgets.pop_back();
        reuseRowWidget(widget, row);
        widget->moveToListItem(item(row));
        return widget;
    }
    CustomItem* widget = makeRowWidget(row);
    if (widget) {
        widget->setListItem(item(row));
        widget->setParent(viewport());
    }
    return widget;
}

void CustomList::hideRowWidget(QWidget* widget)
{
    // Hidden with the focus, the row would pass it on along the window's
    // chain, out of the list and the list keys with it: the list that was
    // clicked last keeps them however far it scrolls.
    QWidget* focus = QApplication::focusWidget();
    if (focus && widget->isVisible() && (focus == widget || widget->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
    widget->hide();
}

std::pair<int, int> CustomList::rowsCrossing(const QRect& area) const
{
    const int n = count();
    if (area.isEmpty() || n == 0)
        return {0, -1};
    // The rows follow one another downwards: the first is found by halving.
    int first = 0;
    int end = n;
    while (first < end) {
        const int middle = first + (end - first) / 2;
        if (rowRect(middle).bottom() < area.top())
            first = middle + 1;
        else
            end = middle;
    }
    int last = first - 1;
    while (last + 1 < n && rowRect(last + 1).top() <= area.bottom())
        ++last;
    return {first, last};
}

QRect CustomList::rowRect(int row) const
{
    return visualRect(model()->index(row, 0));
}

CustomItem* CustomList::customItem(int row) const
{
    QListWidgetItem* listItem = item(row);
    if (!listItem)
        return nullptr;
    if (QWidget* widget = itemWidget(listItem))
        return dynamic_cast<CustomItem*>(widget);
    for (const DataRowWidget& shown : m_dataRowWidgets) {
        if (shown.index.row() == row)
            return shown.widget;
    }
    return nullptr;
}

QList<CustomItem*> CustomList::customItems() const
{
    QList<CustomItem*> widgets;
    for (int row = 0; row < count(); ++row)
        widgets.append(customItem(row));
    return widgets;
}

QList<CustomItem*> CustomList::dataRowWidgets() const
{
    QList<CustomItem*> widgets;
    for (const DataRowWidget& shown : m_dataRowWidgets)
        widgets.append(shown.widget);
    return widgets;
}

void CustomList::clearAll()
{
    for (CustomItem* widget : customItems()) {
        if (widget)
            widget->detach();
    }
    // Data row widgets go as the view lets go of row widgets: hidden at
    // once, deleted once control is back in the event loop.
    for (const DataRowWidget& shown : m_dataRowWidgets)
        m_spareWidgets.push_back(shown.widget);
    for (CustomItem* widget : m_spareWidgets) {
        widget->hide();
        widget->deleteLater();
    }
    m_dataRowWidgets.clear();
    m_spareWidgets.clear();
    m_dataRowSize = QSize();
    clear();
    m_rows.clear();
    m_watched.clear();
    emit removed();
}

void CustomList::recvSigRemove(const QListWidgetItem& item)
{
    const auto found = m_rows.find(keyOf(&item));
    if (found == m_rows.end())
        return;
    QListWidgetItem* listItem = found.value();
    m_rows.erase(found);
    if (auto* widget = dynamic_cast<CustomItem*>(itemWidget(listItem)))
        widget->detach();
    // The view hides the row widget and deletes it later, so whoever asked
    // may still use it until control returns to the event loop.
    delete listItem;
    emit removed();
}
