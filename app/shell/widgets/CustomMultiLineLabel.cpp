/*
 * Splits the text into drawable lines with QTextLayout at the widget's width: line breaks become
 * line separators first, whole lines are kept while room remains, and the rest is elided into the
 * last one. paintEvent draws exactly visibleLines(), top down, one line spacing apart.
 */
#include "CustomMultiLineLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {

// QTextLayout breaks a line only at the Unicode line separator; a text typed
// on several lines comes with "\n" or "\r\n".
QString withLineSeparators(QString text)
{
    // Replacing "\r\n" first keeps it one break; the loop below would otherwise turn it into two.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    return text;
}

} // namespace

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
    const QString text = withLineSeparators(m_text);
    QStringList lines;
    QTextLayout layout(text, font());
    layout.beginLayout();
    int y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        // A line is kept whole only if one more fits below it: at height 40 and spacing 16, line
        // one stays (40 >= 32) and line two (40 < 48) takes the elided rest; a height under two
        // spacings gives one elided line.
        if (height() >= y + 2 * lineSpacing) {
            QString whole = text.mid(line.textStart(), line.textLength());
            // textLength() counts the trailing separator of a broken line, so it is dropped before
            // drawing.
            if (whole.endsWith(QChar::LineSeparator))
                whole.chop(1);
            lines << whole;
            y += lineSpacing;
        } else {
            // The rest shares one line: its line breaks become spaces.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << metrics.elidedText(rest, Qt::ElideRight, width());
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
