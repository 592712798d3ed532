#include "CustomList.h"

#include "CustomItem.h"

#include <QApplication>
#include <QScrollBar>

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
}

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
    if (m_batchDepth > 0)
        m_placePending = true;
    else
        placeRowWidgets();
}

// Only the rows on screen are shown: a shown widget that moves costs its
// siblings' repaint bookkeeping, so moving every row of a long list on each
// change would make every change cost more the longer the list grows. The
// rows off screen wait hidden and are placed when they scroll into view.
void CustomList::placeRowWidgets()
{
    ++m_placements;
    m_placePending = false;
    const QRect visible = viewport()->rect();
    // Rows within a screen of what is shown are left as they are, so that
    // scrolling back and forth does not make them over and over.
    const QRect near = visible.adjusted(0, -visible.height(), 0, visible.height());
    const bool shown = isVisible() && !visible.isEmpty();
    QWidget* focus = QApplication::focusWidget();
    for (int row : widgetRows()) {
        QListWidgetItem* listItem = item(row);
        QWidget* widget = listItem ? itemWidget(listItem) : nullptr;
        if (!widget)
            continue;
        const QModelIndex index = indexFromItem(listItem);
        const QRect rect = visualRect(index);
        auto* custom = dynamic_cast<CustomItem*>(widget);
        if (rect.isValid() && rect.intersects(visible)) {
            if (custom)
                custom->enterView();
            widget->setGeometry(rect);
            widget->show();
        } else {
            // Hidden with the focus, the row would pass it on along the
            // window's chain, out of the list and the list keys with it: the
            // list that was clicked last keeps them however far it scrolls.
            if (focus && widget->isVisible() && (focus == widget || widget->isAncestorOf(focus))) {
                setFocus(Qt::OtherFocusReason);
                focus = nullptr;
            }
            widget->hide();
            if (custom && shown && !rect.intersects(near))
                custom->farFromView();
        }
    }
}

std::vector<int> CustomList::widgetRows() const
{
    std::vector<int> rows(static_cast<std::size_t>(count()));
    for (int row = 0; row < count(); ++row)
        rows[static_cast<std::size_t>(row)] = row;
    return rows;
}

CustomItem* CustomList::customItem(int row) const
{
    QListWidgetItem* listItem = item(row);
    if (!listItem)
        return nullptr;
    return dynamic_cast<CustomItem*>(itemWidget(listItem));
}

QList<CustomItem*> CustomList::customItems() const
{
    QList<CustomItem*> widgets;
    for (int row = 0; row < count(); ++row)
        widgets.append(customItem(row));
    return widgets;
}

void CustomList::clearAll()
{
    for (CustomItem* widget : customItems()) {
        if (widget)
            widget->detach();
    }
    clear();
    m_rows.clear();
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
