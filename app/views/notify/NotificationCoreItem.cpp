/*
 * Assembles a notification card from its top, middle and bottom bars and a hidden loading label.
 * The loading label shares the grid cell of the middle and bottom bars, so when setLoading shows
 * it, it covers them while the top bar changes its title. removeRow is how both bars take the
 * card's row and stored record away.
 */
#include "NotificationCoreItem.h"

#include "BottomBarNotification.h"
#include "CustomItem.h"
#include "CustomLoadingLabel.h"
#include "MiddleBarNotification.h"
#include "NotificationDao.h"
#include "TopBarNotification.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

NotificationCoreItem::NotificationCoreItem(const NotificationInfo& info, QWidget* parent)
    : QWidget(parent)
{
    m_topBar = new TopBarNotification(info, this);
    m_middleBar = new MiddleBarNotification(info, this);
    m_bottomBar = new BottomBarNotification(info, this);
    m_loading = new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
    m_loading->setObjectName(QStringLiteral("notificationLoading"));
    m_loading->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->hide();

    auto* bars = new QVBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    bars->addWidget(m_middleBar);
    bars->addWidget(m_bottomBar);

    auto* overlay = new QHBoxLayout;
    overlay->setContentsMargins(1, 1, 1, 1);
    overlay->addWidget(m_loading);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_topBar, 0, 0);
    grid->addLayout(bars, 1, 0);
    // Same cell as the bars, added later so it lies over them, with a one-pixel inset that keeps
    // the card's border visible.
    grid->addLayout(overlay, 1, 0);
}

void NotificationCoreItem::setLoading(bool on)
{
    m_loading->setVisible(on);
    // Raised so it stays above the bars whatever their stacking order.
    if (on)
        m_loading->raise();
    m_topBar->setLoading(on);
}

bool NotificationCoreItem::isLoading() const
{
    return !m_loading->isHidden();
}

bool NotificationCoreItem::removeRow(int id)
{
    auto* row = qobject_cast<CustomItem*>(parentWidget());
    if (!row)
        return false;
    // Asks the list to remove the row first, then deletes the stored notification by id.
    row->requestRemove();
    NotificationDao::instance()->removeById(id);
    return true;
}

void NotificationCoreItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(222, 222, 222));
    // The rectangle is shrunk by one pixel so the right and bottom border lines fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
