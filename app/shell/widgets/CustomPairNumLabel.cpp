/*
 * Keeps each counter twice: m_text as coloured rich text for text(), and two plain runs with their
 * colours for sizeHint and paintEvent. Both setters build both forms and pass the runs to
 * showRuns, which asks for a new layout and a repaint; the second run starts where the first one's
 * advance ends.
 */
#include "CustomPairNumLabel.h"

#include "CustomFont.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace {

QString colourText(int rgb)
{
    // Six hex digits, zero-padded: 0x00ff00 gives "00ff00" for the "#rrggbb" colour attribute.
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// The height of one line as a text document lays it out, so that the text
// sits where a rich-text label would put it. Measured once per font.
qreal lineHeight(const QFont& font)
{
    // Only the last font's height is kept, so labels in two fonts re-measure whenever the font
    // asked for changes.
    static QString measuredKey;
    static qreal measured = 0;
    if (measuredKey != font.key()) {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(font);
        document.setPlainText(QStringLiteral("0"));
        measured = document.size().height();
        measuredKey = font.key();
    }
    return measured;
}

} // namespace

CustomPairNumLabel::CustomPairNumLabel(QWidget* parent) : QWidget(parent)
{
    setFont(CustomFont(8.0, false, false).font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

CustomPairNumLabel::~CustomPairNumLabel() = default;

void CustomPairNumLabel::setNumText(const QString& number, const QString& unit)
{
    m_text = QStringLiteral("<font color=\"#%1\">%2 %3</font>")
                 .arg(colourText(m_secondColor), number.toHtmlEscaped(), unit.toHtmlEscaped());
    // A single run: the second is empty, and paintEvent skips it.
    showRuns(number + QLatin1Char(' ') + unit, m_secondColor, QString(), m_secondColor);
}

void CustomPairNumLabel::setPairText(const QString& done, const QString& total, const QString& unit)
{
    m_text = QStringLiteral("<font color=\"#%1\">%2</font>")
                 .arg(colourText(m_firstColor), done.toHtmlEscaped()) +
             QStringLiteral("<font color=\"#%1\">/%2 %3</font>")
                 .arg(colourText(m_secondColor), total.toHtmlEscaped(), unit.toHtmlEscaped());
    // "3", "10" and "MB" give the runs "3" and "/10 MB".
    showRuns(done, m_firstColor, QLatin1Char('/') + total + QLatin1Char(' ') + unit, m_secondColor);
}

void CustomPairNumLabel::showRuns(const QString& first, int firstColor, const QString& second,
                                  int secondColor)
{
    m_first = first;
    m_second = second;
    // The colours are copied here: a later setFirstColor or setSecondColor changes only counters
    // set after it.
    m_shownFirstColor = firstColor;
    m_shownSecondColor = secondColor;
    // The size hint depends on the runs, so the layout is told before the repaint.
    updateGeometry();
    update();
}

QString CustomPairNumLabel::text() const
{
    return m_text;
}

QSize CustomPairNumLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_first + m_second))),
                 int(std::ceil(lineHeight(font()))));
}

QSize CustomPairNumLabel::minimumSizeHint() const
{
    return sizeHint();
}

void CustomPairNumLabel::paintEvent(QPaintEvent*)
{
    if (m_first.isEmpty() && m_second.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    // Centred as a text document is in a label: the top rounded down.
    const qreal top = std::floor(qMax<qreal>((height() - lineHeight(font())) / 2, 0));
    const qreal baseline = top + metrics.ascent();
    painter.setPen(QColor(QRgb(m_shownFirstColor)));
    painter.drawText(QPointF(0, baseline), m_first);
    if (!m_second.isEmpty()) {
        painter.setPen(QColor(QRgb(m_shownSecondColor)));
        painter.drawText(QPointF(metrics.horizontalAdvance(m_first), baseline), m_second);
    }
}
