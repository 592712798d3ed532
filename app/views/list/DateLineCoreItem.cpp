/*
 * Shows one date as a small, centred, light-grey label and draws SeparatorLine rules beside it on
 * each paint. The rules use the label's current width, so they stop short of the text however long
 * the formatted date is.
 */
#include "DateLineCoreItem.h"

#include "CustomFont.h"
#include "SeparatorLine.h"
#include "TimeFormatProvider.h"

#include <QLabel>
#include <QVBoxLayout>

DateLineCoreItem::DateLineCoreItem(const QDate& date, QWidget* parent)
    : QWidget(parent), m_date(date), m_dateLabel(new QLabel(this))
{
    // Plain text, so the formatted date is never read as markup.
    m_dateLabel->setTextFormat(Qt::PlainText);
    m_dateLabel->setText(TimeFormatProvider::instance()->dateText(date));
    m_dateLabel->setStyleSheet(QStringLiteral("color: #c6c6c6;"));
    m_dateLabel->setFont(CustomFont(8.0).font());
    m_dateLabel->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_dateLabel);
}

DateLineCoreItem::~DateLineCoreItem() = default;

void DateLineCoreItem::paintEvent(QPaintEvent* event)
{
    if (m_dateLabel)
        SeparatorLine::paintRules(this, m_dateLabel->width());
    QWidget::paintEvent(event);
}
