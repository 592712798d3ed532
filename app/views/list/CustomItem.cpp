/*
 * Ties a row widget to its QListWidgetItem and sends removal requests to the list that is its
 * parent.
 */
#include "CustomItem.h"

#include <QListWidgetItem>

CustomItem::CustomItem(QWidget* parent) : QWidget(parent) {}

CustomItem::~CustomItem() = default;

void CustomItem::setListItem(QListWidgetItem* item)
{
    m_listItem = item;
    setContentsMargins(0, 0, 0, 0);
    updateSizeHint();
    // This is a string-based connect to parent(), so the parent must provide recvSigRemove when
    // the row is attached.
    connect(this, SIGNAL(sendSigRemove(const QListWidgetItem&)), parent(),
            SLOT(recvSigRemove(const QListWidgetItem&)));
}

void CustomItem::updateSizeHint()
{
    if (!m_listItem)
        return;
    adjustSize();
    // The item's size hint takes the widget's fitted size, so the list reserves exactly that
    // space.
    m_listItem->setSizeHint(QSize(geometry().width(), geometry().height()));
}

void CustomItem::requestRemove()
{
    if (m_listItem)
        emit sendSigRemove(*m_listItem);
}
