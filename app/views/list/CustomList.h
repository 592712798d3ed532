#pragma once

#include <QHash>
#include <QList>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

class CustomItem;

// The scrolling list of every view: a QListWidget whose rows are widgets
// derived from CustomItem. A row, or any code that holds only the row,
// removes it with CustomItem::requestRemove without knowing the list; the
// list answers only for rows it added itself.
//
// A row comes in one of two kinds. A row added with appendItem and its kin
// keeps its widget as long as it lives, hidden while out of view. A data row
// (appendDataRows) is only what its list knows of it until it scrolls into
// view: then it gets a widget, made by makeRowWidget or handed on from a row
// that left the view. Either way scrolling costs the same however long the
// list: a pass looks only at the rows around the view and at those it has
// yet to hide or let go.
class CustomList : public QListWidget
{
    Q_OBJECT

public:
    explicit CustomList(QWidget* parent);
    ~CustomList() override;

    void appendItem(CustomItem* item);
    // QListWidget::insertItem's index rules: at or past the end appends, a
    // negative index inserts at the top.
    void insertItemAt(CustomItem* item, int row);
    void prependItem(CustomItem* item);

    // The row's widget, or null when the row does not exist, holds no
    // CustomItem, or is a data row out of view.
    CustomItem* customItem(int row) const;
    // One entry per row, null where customItem is.
    QList<CustomItem*> customItems() const;
    // The widgets that data rows in view hold.
    QList<CustomItem*> dataRowWidgets() const;

    void clearAll();

    // The style of the lists' slim vertical scroll bar, for other scrolling
    // boxes that should look the same.
    static QString scrollBarStyle();

    // The key of a row in the table: the item's address as text.
    static QString keyOf(const QListWidgetItem* item);

    // Holds the placing of the row widgets while rows come and go, so that a
    // page of changes costs one layout pass, not one per row. On leaving the
    // outermost batch the list is laid out before the caller goes on, as
    // after any single change.
    class Batch
    {
    public:
        explicit Batch(CustomList& list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CustomList& m_list;
    };

signals:
    // After a row went through the removal protocol, and after clearAll.
    void removed();

public slots:
    void recvSigRemove(const QListWidgetItem& item);

protected:
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

    // Adds n data rows at the end. They all take the size of the first data
    // row's widget, made at once to learn it. Only clearAll takes them out:
    // the removal protocol is for rows with a widget of their own.
    void appendDataRows(int n);
    // The widget of a data row that came into view, constructed with this
    // list as parent; null when the list has no data rows.
    virtual CustomItem* makeRowWidget(int row);
    // Makes widget, which showed another data row of this list, show row as
    // a widget made for it would.
    virtual void reuseRowWidget(CustomItem* widget, int row);

private:
    struct DataRowWidget
    {
        QPersistentModelIndex index;
        CustomItem* widget;
    };

    void addItemAt(CustomItem* widget, int row);
    void placeRowWidgets();
    void placeRowsAroundView();
    // Shows the data row at index in rect, in the widget it holds or one it
    // is given; an invalid rect only gives it the widget.
    void placeDataRow(const QModelIndex& index, const QRect& rect);
    // A widget for a data row that holds none: one that another row let go
    // of, or a new one.
    CustomItem* widgetForDataRow(int row);
    // Hides a row widget; the list takes the focus it held.
    void hideRowWidget(QWidget* widget);
    // The first and last row that cross area; first > last when none does.
    std::pair<int, int> rowsCrossing(const QRect& area) const;
    QRect rowRect(int row) const;

    int m_batchDepth = 0;
    bool m_placePending = false;
    bool m_placing = false;
    bool m_placeAgain = false;
    // Counts the placing passes, to tell whether a layout run placed them.
    quint64 m_placements = 0;

    QHash<QString, QListWidgetItem*> m_rows;
    // Rows with their own widget that a pass placed, or that came since:
    // the next pass hides those that left the view and tells those far from
    // it, until they have nothing more to let go.
    QList<QPersistentModelIndex> m_watched;
    std::vector<DataRowWidget> m_dataRowWidgets;
    // Widgets of data rows that left the view, for rows that enter it.
    std::vector<CustomItem*> m_spareWidgets;
    QSize m_dataRowSize;
};
