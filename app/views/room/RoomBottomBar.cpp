/*
 * A fixed 100-pixel strip that draws its background image across the full width and holds a
 * centred hint label, hidden until setHintVisible shows it. Mouse events pass through it, so
 * clicks on the strip reach whatever lies beneath.
 */
#include "RoomBottomBar.h"

#include "CustomFont.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

RoomBottomBar::RoomBottomBar(const QString& devId, QWidget* parent)
    : QWidget(parent), m_devId(devId), m_hintLabel(new QLabel(this)),
      m_background(QStringLiteral(":resource/room/room_bottom_bg.png"))
{
    setFixedHeight(100);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 20);
    m_hintLabel->setText(tr("Click Here Or Drag & Drop To Send Files"));
    m_hintLabel->setStyleSheet(QStringLiteral("color:#c6c6c6;"));
    m_hintLabel->setFont(CustomFont(12).font());
    m_hintLabel->hide();
    grid->addWidget(m_hintLabel, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
}

void RoomBottomBar::setHintVisible(bool visible)
{
    m_hintLabel->setVisible(visible);
}

void RoomBottomBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The image is stretched to the widget's width but kept at its own height.
    painter.drawPixmap(QRect(0, 0, width(), m_background.height()), m_background);
}
