#include "TextPixmapMaker.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

std::unique_ptr<TextPixmapMaker> TextPixmapMaker::s_instance;

TextPixmapMaker* TextPixmapMaker::instance()
{
    if (!s_instance) {
        s_instance.reset(new TextPixmapMaker());
        // The kept pictures go with the application, not after it.
        qAddPostRoutine([] {
            if (s_instance)
                s_instance->m_made.clear();
        });
    }
    return s_instance.get();
}

void TextPixmapMaker::deleteInstance()
{
    s_instance.reset();
}

namespace {
// Button texts are few; a bound keeps texts made from data from piling up.
constexpr int MaxKept = 256;
} // namespace

QPixmap TextPixmapMaker::makePixmap(const QString& text, const QFont& font,
                                    const QColor& color) const
{
    const QString key = font.key() + QLatin1Char('\n') + QString::number(color.rgba(), 16) +
                        QLatin1Char('\n') + text;
    const auto found = m_made.constFind(key);
    if (found != m_made.constEnd())
        return found.value();
    if (m_made.size() >= MaxKept)
        m_made.clear();
    const QPixmap pixmap = render(text, font, color);
    m_made.insert(key, pixmap);
    return pixmap;
}

QPixmap TextPixmapMaker::render(const QString& text, const QFont& font, const QColor& color) const
{
    const QFontMetrics metrics(font);
    // As wide as the glyphs' advance, not their ink: the ink of a text that
    // ends in a wide punctuation mark ("。") stops well short of it, and a
    // centred text wider than its picture loses both its edges. Ink that
    // reaches beyond the advance (an overhanging first or last glyph) gets
    // room on both sides, so the text stays centred.
    const int advance = metrics.horizontalAdvance(text);
    if (advance <= 0)
        return QPixmap();
    const QRect ink = metrics.boundingRect(text);
    const int overhang = std::max({0, -ink.left(), ink.left() + ink.width() - advance});
    const QSize size(advance + 2 * overhang, std::max(ink.height(), metrics.height()));
    QPixmap pixmap(size);
    pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&pixmap);
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    painter.end();
    return pixmap;
}
