#include "CustomTitleBarWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CustomTitleBarWidget::CustomTitleBarWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(37);
}

CustomTitleBarWidget::~CustomTitleBarWidget() = default;

void CustomTitleBarWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !parentWidget())
        return;
    // Measured from the window's frame, which is what move() places, so a
    // window with a border does not jump by the border's width.
    m_dragOffset = event->globalPos() - parentWidget()->pos();
}

void CustomTitleBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !parentWidget())
        return;
    parentWidget()->move(event->globalPos() - m_dragOffset);
}

void CustomTitleBarWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPixmap logo(QStringLiteral(":resource/common/pl_logo_pop.png"));
    painter.drawPixmap(10, (height() - logo.height()) / 2 - 2, logo);
    painter.setPen(QColor(231, 231, 231));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}
