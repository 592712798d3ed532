/*
 * Lazily created singleton that paints a text onto a transparent pixmap sized to that text's
 * bounding rectangle in the given font.
 */
#include "TextPixmapMaker.h"

#include <QFontMetrics>
#include <QPainter>

std::unique_ptr<TextPixmapMaker> TextPixmapMaker::s_instance;

TextPixmapMaker* TextPixmapMaker::instance()
{
    if (!s_instance)
        s_instance.reset(new TextPixmapMaker());
    return s_instance.get();
}

void TextPixmapMaker::deleteInstance()
{
    s_instance.reset();
}

QPixmap TextPixmapMaker::makePixmap(const QString& text, const QFont& font,
                                    const QColor& color) const
{
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    // An empty text gives a zero-sized rectangle, so a null pixmap is returned rather than
    // painting on an empty device.
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return QPixmap();
    QPixmap pixmap(bounds.width(), bounds.height());
    pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&pixmap);
    painter.setPen(color);
    painter.setFont(font);
    // The target rectangle starts at the origin because the bounding rectangle's own top usually
    // lies above the baseline, at a negative y.
    painter.drawText(QRect(0, 0, bounds.width(), bounds.height()), Qt::AlignCenter, text);
    painter.end();
    return pixmap;
}
