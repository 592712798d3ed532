#pragma once

#include <QFont>

// A font of the interface: a point size scaled by one process-wide factor,
// 96 divided by the screen's logical pixels per inch, so that texts keep their
// size in pixels whatever the screen's scaling. The factor is taken from the
// screen when the first font is built and never refreshed.
class CustomFont
{
public:
    explicit CustomFont(double pointSize, bool underline = false, bool bold = false);
    CustomFont(const QFont& base, double pointSize, bool underline = false, bool bold = false);

    const QFont& font() const { return m_font; }

    // 96 divided by the screen's logical dots per inch, read now.
    static double dpiFontFactor();

private:
    void apply(double pointSize, bool underline, bool bold);

    QFont m_font;
};
