/*
 * Draws a thin grey handle that follows the vertical scroll bar of the CustomList it is parented
 * to, with no scroll logic of its own. handleLength sizes the handle from the page's share of the
 * whole range, handlePosition places it in the track that remains, and paintEvent reads both on
 * each repaint.
 */
#include "CustomScrollBar.h"

#include "CustomList.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cstdint>

CustomScrollBar::CustomScrollBar(QWidget* parent)
    : QWidget(parent), m_list(dynamic_cast<CustomList*>(parent))
{
}

CustomScrollBar::~CustomScrollBar() = default;

int CustomScrollBar::handleLength() const
{
    // With a parent that is not a CustomList there is no handle; the zero-height rect then paints
    // nothing.
    if (!m_list)
        return 0;
    const QScrollBar* bar = m_list->verticalScrollBar();
    const int span = m_list->height() - 1;
    const int minimum = bar->minimum();
    const int maximum = bar->maximum();
    // Nothing to scroll: the handle fills the whole height.
    if (maximum == minimum)
        return span;
    if (maximum - minimum > 0x3FFFFFFF)
        return 0;
    // Page share of the track: pageStep 10, span 99, range 0 to 90 gives 10 * 99 / 100 = 9.
    const uint32_t length =
        uint32_t(bar->pageStep()) * uint32_t(span) / uint32_t(maximum - minimum + bar->pageStep());
    if (int32_t(length) < 0)
        return 0;
    return qMin(int(length), span);
}

int CustomScrollBar::handlePosition() const
{
    if (!m_list)
        return 0;
    const QScrollBar* bar = m_list->verticalScrollBar();
    const int span = m_list->height() - 1;
    // Maps the scroll position into the track left after the handle, with the minimum at the top.
    return QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), bar->sliderPosition(),
                                           span - handleLength(), false);
}

void CustomScrollBar::paintEvent(QPaintEvent*)
{
    const int length = handleLength();
    const int position = handlePosition();
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(5, position), QPoint(10, position + length - 1)),
                     QColor(224, 224, 224));
}
