/*
 * Paints one resource image. The widget's size is fixed to the image's, so paintEvent draws it
 * unscaled over the whole widget.
 */
#include "ShareLinkRecvArrow.h"

#include <QPainter>

ShareLinkRecvArrow::ShareLinkRecvArrow(QWidget* parent)
    : QWidget(parent), m_pixmap(QStringLiteral(":resource/room/img_card_receive.png"))
{
    setFixedSize(m_pixmap.size());
}

ShareLinkRecvArrow::~ShareLinkRecvArrow() = default;

void ShareLinkRecvArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(QPoint(0, 0), size()), m_pixmap);
}
