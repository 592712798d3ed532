/*
 * Puts an UnReadLineCoreItem into SeparatorLine's row grid and keeps the time it was given.
 */
#include "UnReadLineItem.h"

#include "SeparatorLine.h"
#include "UnReadLineCoreItem.h"

UnReadLineItem::UnReadLineItem(const QDateTime& time, QWidget* parent)
    : CustomItem(parent), m_time(time), m_core(new UnReadLineCoreItem(this))
{
    SeparatorLine::layOutRow(this, m_core);
}

UnReadLineItem::~UnReadLineItem() = default;
