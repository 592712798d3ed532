/*
 * Holds opaque pixel bitmaps and draws icons onto them. drawIcon scales the icon by nearest
 * neighbour and alpha-blends each covered pixel over the bitmap's current colour, skipping
 * whatever falls outside the bitmap.
 */
#include "compat/Bitmap.h"

#include "compat/Icon.h"

namespace ShellCompat {

// Filling with 0xFF000000 ORed in forces every pixel opaque, whatever alpha the fill colour
// carried.
Bitmap::Bitmap(int w, int h, std::uint32_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill | 0xFF000000u)
{
}

std::uint32_t systemMenuColour()
{
    // A fixed opaque value whose three channels are all 0xF0. It is not read from any setting.
    return 0xFFF0F0F0u;
}

namespace {

std::uint32_t blendChannel(std::uint32_t src, std::uint32_t dst, std::uint32_t alpha)
{
    // Adding 127 before dividing by 255 rounds to nearest. For example, src 255, dst 0 and alpha
    // 128 give (32640 + 127) / 255 = 128. Alpha 255 returns src exactly, and alpha 0 returns dst.
    return (src * alpha + dst * (255 - alpha) + 127) / 255;
}

std::uint32_t blend(std::uint32_t argb, std::uint32_t background)
{
    std::uint32_t alpha = argb >> 24;
    std::uint32_t r = blendChannel((argb >> 16) & 0xFF, (background >> 16) & 0xFF, alpha);
    std::uint32_t g = blendChannel((argb >> 8) & 0xFF, (background >> 8) & 0xFF, alpha);
    std::uint32_t b = blendChannel(argb & 0xFF, background & 0xFF, alpha);
    // The result is always opaque, so later blends onto this pixel treat it as a solid background.
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

} // namespace

void drawIcon(Bitmap& target, const Icon& icon, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || icon.width <= 0 || icon.height <= 0)
        return;
    for (int dy = 0; dy < h; ++dy) {
        int ty = y + dy;
        if (ty < 0 || ty >= target.height)
            continue;
        // Nearest-neighbour row pick. Drawing a 32-high icon into h = 16 takes icon row 10 for dy
        // = 5.
        int sy = dy * icon.height / h;
        for (int dx = 0; dx < w; ++dx) {
            int tx = x + dx;
            if (tx < 0 || tx >= target.width)
                continue;
            int sx = dx * icon.width / w;
            std::uint32_t& out = target.pixels[static_cast<std::size_t>(ty) * target.width + tx];
            out = blend(icon.pixel(sx, sy), out);
        }
    }
}

} // namespace ShellCompat
