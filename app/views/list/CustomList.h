#pragma once

#include <QHash>
#include <QList>
#include <QListWidget>
#include <QString>

#include <vector>

class CustomItem;

// The scrolling list of every view: a QListWidget whose rows are widgets
// derived from CustomItem, one per QListWidgetItem. A row, or any code that
// holds only the row, removes it with CustomItem::requestRemove without
// knowing the list; the list answers only for rows it added itself.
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

    // The row's widget, or null when the row does not exist or holds no
    // CustomItem.
    CustomItem* customItem(int row) const;
    // One entry per row, null where a row holds no CustomItem.
    QList<CustomItem*> customItems() const;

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
    // The rows that may hold a widget, in any order; every row unless a list
    // that builds its row widgets itself knows better.
    virtual std::vector<int> widgetRows() const;

private:
    void addItemAt(CustomItem* widget, int row);
    void placeRowWidgets();

    int m_batchDepth = 0;
    bool m_placePending = false;
    // Counts the placing passes, to tell whether a layout run placed them.
    quint64 m_placements = 0;

    QHash<QString, QListWidgetItem*> m_rows;
};
