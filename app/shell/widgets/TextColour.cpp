/*
 * Sets both the WindowText and Text roles, so the colour shows whichever of them the widget paints
 * with.
 */
#include "TextColour.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void setTextColour(QWidget* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}
