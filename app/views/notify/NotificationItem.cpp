/*
 * Lays out one list row: the card stretching in the first column, its arrival time at the bottom
 * left of the second, and a fixed 125-pixel empty column to the right. The time and id are kept
 * from the record so the row can answer them without its card.
 */
#include "NotificationItem.h"

#include "NotificationCoreItem.h"
#include "TimeBar.h"

#include <QGridLayout>
#include <QVBoxLayout>

NotificationItem::NotificationItem(const NotificationInfo& info, QWidget* parent)
    : CustomItem(parent), m_time(info.time()), m_id(info.id()),
      m_core(new NotificationCoreItem(info, this))
{
    auto* timeBox = new QVBoxLayout;
    timeBox->setContentsMargins(0, 0, 0, 10);
    timeBox->addWidget(new TimeBar(info.time(), this), 0, Qt::AlignLeft | Qt::AlignBottom);

    auto* spacer = new QWidget(this);
    spacer->setFixedWidth(125);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 8, 14, 8);
    grid->addWidget(m_core, 0, 0);
    grid->addLayout(timeBox, 0, 1);
    grid->addWidget(spacer, 0, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(2, 0);
}
