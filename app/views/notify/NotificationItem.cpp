#include "NotificationItem.h"

#include "CustomFont.h"
#include "NotificationCoreItem.h"
#include "TimeFormatProvider.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

NotificationItem::NotificationItem(const NotificationInfo& info, QWidget* parent)
    : CustomItem(parent), m_time(info.time()), m_id(info.id()),
      m_core(new NotificationCoreItem(info, this))
{
    auto* time = new QLabel(TimeFormatProvider::instance()->timeText(info.time().time()), this);
    time->setObjectName(QStringLiteral("notificationTime"));
    time->setStyleSheet(QStringLiteral("color:#929292"));
    time->setFont(CustomFont(9).font());
    time->setContentsMargins(6, 0, 6, 0);
    auto* timeBox = new QVBoxLayout;
    timeBox->setContentsMargins(0, 0, 0, 10);
    timeBox->addWidget(time, 0, Qt::AlignLeft | Qt::AlignBottom);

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
