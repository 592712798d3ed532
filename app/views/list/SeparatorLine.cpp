/*
 * Lays out separator rows with the core in the stretching middle column of a grid, and draws the
 * rules beside centred content.
 */
#include "SeparatorLine.h"

#include <QGridLayout>
#include <QPainter>
#include <QWidget>

namespace SeparatorLine {

void layOutRow(QWidget* row, QWidget* core)
{
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(9, 0, 9, 0);
    grid->addWidget(core, 0, 1);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 0);
    row->setFixedHeight(27);
}

void paintRules(QWidget* core, int contentWidth)
{
    const int w = core->width();
    const int y = core->height() / 2;
    QPainter painter(core);
    painter.setPen(QColor(198, 198, 198));
    // Width 300 and content 100: rules from x 5 to 95 and from 205 to 294, each 5 px clear of the
    // content.
    painter.drawLine(5, y, (w - contentWidth) / 2 - 5, y);
    painter.drawLine((w + contentWidth) / 2 + 5, y, w - 6, y);
}

} // namespace SeparatorLine
