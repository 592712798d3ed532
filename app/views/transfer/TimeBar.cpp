#include "TimeBar.h"

#include "CustomFont.h"
#include "TextColour.h"
#include "TimeFormatProvider.h"

#include <QLabel>
#include <QVBoxLayout>

TimeBar::TimeBar(const QDateTime& time, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setText(TimeFormatProvider::instance()->timeText(time.time()));
    setTextColour(m_label, QColor(146, 146, 146));
    m_label->setFont(CustomFont(9).font());
    setFixedWidth(60);
}
