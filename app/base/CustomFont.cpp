/*
 * Builds interface fonts whose point size is multiplied by a factor cached when the first font is
 * built; every later font reuses that first screen reading.
 */
#include "CustomFont.h"

#include <platform/ScreenInfo.h>

namespace {
// 0.0 until the first font is built.
float g_fontFactor = 0.0f;
} // namespace

double CustomFont::dpiFontFactor()
{
    const double dpi = Platform::ScreenInfo::current().logicalDpiX();
    // A DPI of zero or less counts as 96, giving factor 1. At 120 DPI the factor is 96/120 = 0.8,
    // so a 10-point font becomes 8 points.
    return 96.0 / (dpi > 0 ? dpi : 96.0);
}

CustomFont::CustomFont(double pointSize, bool underline, bool bold)
{
    apply(pointSize, underline, bold);
}

CustomFont::CustomFont(const QFont& base, double pointSize, bool underline, bool bold)
    : m_font(base)
{
    apply(pointSize, underline, bold);
}

void CustomFont::apply(double pointSize, bool underline, bool bold)
{
    if (g_fontFactor == 0.0f)
        g_fontFactor = static_cast<float>(dpiFontFactor());
    m_font.setUnderline(underline);
    m_font.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_font.setPointSizeF(pointSize * g_fontFactor);
}
