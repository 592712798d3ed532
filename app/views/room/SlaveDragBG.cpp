/*
 * A hidden overlay that, once shown, darkens its area with translucent black. On top it draws a
 * centred picture, a pre-rendered caption below it and a dashed rounded frame.
 */
#include "SlaveDragBG.h"

#include "CustomFont.h"
#include "TextPixmapMaker.h"

#include <QPainter>

SlaveDragBG::SlaveDragBG(QWidget* parent)
    : QWidget(parent), m_picture(QStringLiteral(":resource/room/img_drophere.png")),
      m_text(TextPixmapMaker::instance()->makePixmap(tr("Drop Files Here To Send"),
                                                     CustomFont(20).font(), Qt::white))
{
    hide();
}

void SlaveDragBG::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 125));
    // Pixmaps may carry a device pixel ratio: place them by their logical size.
    const QSize picture = m_picture.size() / m_picture.devicePixelRatio();
    const QSize text = m_text.size() / m_text.devicePixelRatio();
    // The picture sits 25 pixels above the centre and the caption 70 pixels below it.
    painter.drawPixmap((width() - picture.width()) / 2, (height() - picture.height()) / 2 - 25,
                       m_picture);
    painter.drawPixmap((width() - text.width()) / 2, (height() - text.height()) / 2 + 70, m_text);
    QPen pen(QColor(187, 187, 187));
    pen.setWidth(3);
    pen.setDashPattern({4, 2});
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is inset 5 pixels from each side: for a width of 400 it spans 389 pixels starting
    // at x 5.
    painter.drawRoundedRect(QRect(5, 5, width() - 11, height() - 11), 6, 6, Qt::AbsoluteSize);
}
