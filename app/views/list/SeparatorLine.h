#pragma once

class QWidget;

// What the date line and the unread line share: the row layout and the light
// rules beside their centred content.
namespace SeparatorLine {

// The core widget in the middle column of a grid; the row 27 px high.
void layOutRow(QWidget* row, QWidget* core);

// One rule each side of the centred content, each ending 5 px from the content
// and 5 px from the widget's edge.
void paintRules(QWidget* core, int contentWidth);

} // namespace SeparatorLine
