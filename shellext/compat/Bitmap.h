#pragma once

#include <cstdint>
#include <vector>

namespace ShellCompat {

struct Icon;

// An opaque picture in the screen's format: 0xFFRRGGBB per pixel, rows from
// the top. Menus keep their own copies, so a bitmap set on a menu item stays
// valid for as long as the menu shows it.
struct Bitmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t fill);

    std::uint32_t pixel(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// The background colour of menus.
std::uint32_t systemMenuColour();

// Draws the icon scaled into the rectangle (x, y, w, h), blended over what the
// bitmap holds by the icon's alpha.
void drawIcon(Bitmap& target, const Icon& icon, int x, int y, int w, int h);

} // namespace ShellCompat
