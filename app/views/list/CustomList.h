#pragma once

#include <QHash>
#include <QList>
#include <QListWidget>
#include <QString>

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

    // The key of a row in the table: the item's address as text.
    static QString keyOf(const QListWidgetItem* item);

signals:
    // After a row went through the removal protocol, and after clearAll.
    void removed();

public slots:
    void recvSigRemove(const QListWidgetItem& item);

private:
    void addItemAt(CustomItem* widget, int row);

    QHash<QString, QListWidgetItem*> m_rows;
};
