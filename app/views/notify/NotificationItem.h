#pragma once

#include "CustomItem.h"
#include "NotificationInfo.h"

#include <QDateTime>

class NotificationCoreItem;

// The row of a device room for a key another device pushed here and that
// has not been received yet: the card on the left, its arrival time beside
// it.
class NotificationItem : public CustomItem
{
    Q_OBJECT

public:
    NotificationItem(const NotificationInfo& info, QWidget* parent);

    const QDateTime& time() const { return m_time; }
    int id() const { return m_id; }
    NotificationCoreItem* core() const { return m_core; }

private:
    QDateTime m_time;
    int m_id;
    NotificationCoreItem* m_core;
};
