#pragma once

#include <QWidget>

class QListWidgetItem;

// A row of a CustomList. It must be constructed with the list that will hold
// it as its parent: attaching wires its removal request to that parent.
class CustomItem : public QWidget
{
    Q_OBJECT

public:
    explicit CustomItem(QWidget* parent);
    ~CustomItem() override;

    // Called by the list when it attaches the row; by nobody else.
    virtual void setListItem(QListWidgetItem* item);
    // Called by the list when it gives the widget of a data row that left
    // its view to another data row; by nobody else.
    void moveToListItem(QListWidgetItem* item) { m_listItem = item; }
    QListWidgetItem* listItem() const { return m_listItem; }

    // Re-fits the row to the widget after the widget changed its own size.
    // Attached rows only.
    void updateSizeHint();

    // Asks the holding list to remove this row. The widget stays valid until
    // control returns to the event loop. No effect on a row never attached,
    // or once removed.
    void requestRemove();

    // The list calls it right before it shows the row on screen: a row may
    // make what it shows only then. Rows that make everything at once keep
    // the default, which does nothing.
    virtual void enterView() {}
    // The list calls it while the row is hidden more than a screen away from
    // what is shown: a row may let go of what it shows until it comes back.
    // Whether the row holds nothing more to let go; the list asks again on
    // later passes while it does.
    virtual bool farFromView() { return true; }

signals:
    void sendSigRemove(const QListWidgetItem& item);

private:
    friend class CustomList;
    // The list forgets the row: its item is gone, and an address that a later
    // row may reuse must not be sent again.
    void detach() { m_listItem = nullptr; }

    QListWidgetItem* m_listItem = nullptr;
};
