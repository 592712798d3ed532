/*
 * Shows a time of day as grey text in a box fixed at 60 pixels wide. The text is formatted once,
 * at construction, by the shared time format provider, and painted directly through the style.
 */
#include "TimeBar.h"

#include "CustomFont.h"
#include "TextColour.h"
#include "TimeFormatProvider.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int Width = 60;
constexpr int Flags = Qt::AlignLeft | Qt::AlignVCenter;
} // namespace

TimeBar::TimeBar(const QDateTime& time, QWidget* parent)
    : QWidget(parent), m_text(TimeFormatProvider::instance()->timeText(time.time()))
{
    setTextColour(this, QColor(146, 146, 146));
    setFont(CustomFont(9).font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFixedWidth(Width);
}

QSize TimeBar::sizeHint() const
{
    // The height comes from the text's bounding box inside a large rect, so it follows the font.
    // The width stays the fixed Width.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Flags, m_text);
    return QSize(Width, bounds.height());
}

QSize TimeBar::minimumSizeHint() const
{
    return sizeHint();
}

void TimeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, rect(), Flags, palette(), isEnabled(), m_text,
                          QPalette::WindowText);
}
