/*
 * Shows the unread arrow image and a translated "Unread Message" label side by side, centred, and
 * draws SeparatorLine rules beside them on each paint.
 */
#include "UnReadLineCoreItem.h"

#include "CustomFont.h"
#include "SeparatorLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

UnReadLineCoreItem::UnReadLineCoreItem(QWidget* parent)
    : QWidget(parent), m_textLabel(new QLabel(this)), m_arrowLabel(new QLabel(this))
{
    const QPixmap arrow(QStringLiteral(":resource/room/unread_arrow.png"));
    m_arrowLabel->setPixmap(arrow);
    // Fixed to the image's size, so the arrow takes no extra width that the rule gap would not
    // count.
    m_arrowLabel->setFixedSize(arrow.size());

    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setText(tr("Unread Message"));
    m_textLabel->setStyleSheet(QStringLiteral("color: #636363;"));
    m_textLabel->setFont(CustomFont(8.0).font());
    m_textLabel->setAlignment(Qt::AlignCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_arrowLabel);
    layout->addWidget(m_textLabel);
}

UnReadLineCoreItem::~UnReadLineCoreItem() = default;

void UnReadLineCoreItem::paintEvent(QPaintEvent* event)
{
    if (m_textLabel && m_arrowLabel)
        SeparatorLine::paintRules(this, m_arrowLabel->width() + m_textLabel->width() + 5);
    QWidget::paintEvent(event);
}
