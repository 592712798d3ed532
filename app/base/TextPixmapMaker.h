#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <memory>

// Renders a text, centred, into a transparent picture that holds all of it:
// as wide as the text's advance and as high as its line.
class TextPixmapMaker
{
public:
    static TextPixmapMaker* instance();
    static void deleteInstance();
    virtual ~TextPixmapMaker() = default;

    // A null picture for an empty text. The same text, font and colour give
    // the same shared picture: every card of a long list draws the same few
    // button texts.
    QPixmap makePixmap(const QString& text, const QFont& font, const QColor& color) const;

private:
    TextPixmapMaker() = default;
    QPixmap render(const QString& text, const QFont& font, const QColor& color) const;

    mutable QHash<QString, QPixmap> m_made;

    static std::unique_ptr<TextPixmapMaker> s_instance;
};
