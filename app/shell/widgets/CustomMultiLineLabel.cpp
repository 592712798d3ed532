#include "CustomMultiLineLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

CustomMultiLineLabel::CustomMultiLineLabel(const QString& text, QWidget* parent)
    : QFrame(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

CustomMultiLineLabel::~CustomMultiLineLabel() = default;

void CustomMultiLineLabel::setText(const QString& text)
{
    m_text = text;
    update();
}

QStringList CustomMultiLineLabel::visibleLines() const
{
    const QFontMetrics metrics(font());
    const int lineSpacing = metrics.lineSpacing();
    QStringList lines;
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    int y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        if (height() >= y + 2 * lineSpacing) {
            lines << m_text.mid(line.textStart(), line.textLength());
            y += lineSpacing;
        } else {
            lines << metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width());
            break;
        }
    }
    layout.endLayout();
    return lines;
}

void CustomMultiLineLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);

    QPainter painter(this);
    const QFontMetrics metrics = painter.fontMetrics();
    int y = 0;
    for (const QString& line : visibleLines()) {
        painter.drawText(QPoint(0, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}
