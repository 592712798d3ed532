#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <memory>

// Renders a text into a transparent picture of exactly its bounding size.
class TextPixmapMaker
{
public:
    static TextPixmapMaker* instance();
    static void deleteInstance();
    virtual ~TextPixmapMaker() = default;

    // A null picture for an empty text.
    QPixmap makePixmap(const QString& text, const QFont& font, const QColor& color) const;

private:
    TextPixmapMaker() = default;

    static std::unique_ptr<TextPixmapMaker> s_instance;
};
