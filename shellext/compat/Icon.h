#pragma once

#include <cstdint>
#include <vector>

namespace ShellCompat {

// A picture with transparency: 0xAARRGGBB per pixel (not premultiplied), rows
// from the top.
struct Icon
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

} // namespace ShellCompat
