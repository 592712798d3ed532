#pragma once

class QColor;
class QWidget;

// Colours a label's text through its palette rather than a style sheet: a
// list may hold thousands of cards, and a style sheet gives every widget
// under it its own cached render rules and a costly polish.
void setTextColour(QWidget* label, const QColor& colour);
