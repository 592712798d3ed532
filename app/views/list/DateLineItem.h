#pragma once

#include "CustomItem.h"

#include <QDate>

class DateLineCoreItem;

// A list row naming the day of the rows below it. Its text is fixed when the
// row is made.
class DateLineItem : public CustomItem
{
    Q_OBJECT

public:
    DateLineItem(const QDate& date, QWidget* parent);
    ~DateLineItem() override;

    QDate date() const { return m_date; }
    DateLineCoreItem* core() const { return m_core; }

private:
    QDate m_date;
    DateLineCoreItem* m_core;
};
