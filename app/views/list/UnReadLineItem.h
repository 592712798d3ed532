#pragma once

#include "CustomItem.h"

#include <QDateTime>

class UnReadLineCoreItem;

// A list row marking where the rows the user has not seen begin; it sorts
// among the time-ordered rows by the time it was given.
class UnReadLineItem : public CustomItem
{
    Q_OBJECT

public:
    UnReadLineItem(const QDateTime& time, QWidget* parent);
    ~UnReadLineItem() override;

    QDateTime time() const { return m_time; }
    UnReadLineCoreItem* core() const { return m_core; }

private:
    QDateTime m_time;
    UnReadLineCoreItem* m_core;
};
