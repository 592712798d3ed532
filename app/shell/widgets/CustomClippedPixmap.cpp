/*
 * Shows a picture in the widget's inscribed ellipse: setPixmap stores it and repaints at once, and
 * each paint scales a copy to cover the widget.
 */
#include "CustomClippedPixmap.h"

#include <QPainter>
#include <QPainterPath>

CustomClippedPixmap::CustomClippedPixmap(QWidget* parent) : QWidget(parent) {}

CustomClippedPixmap::~CustomClippedPixmap() = default;

void CustomClippedPixmap::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    repaint();
}

void CustomClippedPixmap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_pixmap.isNull())
        return;
    // Halving and then doubling drops an odd pixel: a 51-pixel width gives an ellipse 50 wide.
    const int rx = width() / 2;
    const int ry = height() / 2;
    QPainterPath clip;
    clip.addEllipse(QRect(0, 0, 2 * rx, 2 * ry));
    painter.setClipPath(clip);
    painter.drawPixmap(
        0, 0, m_pixmap.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}
