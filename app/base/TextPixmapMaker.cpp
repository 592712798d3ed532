#include "TextPixmapMaker.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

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
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return QPixmap();
    QPixmap pixmap(bounds.width(), bounds.height());
    pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&pixmap);
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, bounds.width(), bounds.height()), Qt::AlignCenter, text);
    painter.end();
    return pixmap;
}
