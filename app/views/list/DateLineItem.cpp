/*
 * Puts a DateLineCoreItem into SeparatorLine's row grid, which also fixes the row's height.
 */
#include "DateLineItem.h"

#include "DateLineCoreItem.h"
#include "SeparatorLine.h"

DateLineItem::DateLineItem(const QDate& date, QWidget* parent)
    : CustomItem(parent), m_date(date), m_core(new DateLineCoreItem(date, this))
{
    SeparatorLine::layOutRow(this, m_core);
}

DateLineItem::~DateLineItem() = default;
