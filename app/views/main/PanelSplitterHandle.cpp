/*
 * Paints a handle between side-by-side panels as a white band with one-pixel grey rules at both
 * edges; other orientations keep the base painting.
 */
#include "PanelSplitterHandle.h"

#include <QPainter>

PanelSplitterHandle::PanelSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
}

void PanelSplitterHandle::paintEvent(QPaintEvent* event)
{
    if (orientation() != Qt::Horizontal) {
        QSplitterHandle::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QColor rule(0xE7, 0xE7, 0xE7);
    painter.fillRect(0, 0, 1, height(), rule);
    painter.fillRect(width() - 1, 0, 1, height(), rule);
}
