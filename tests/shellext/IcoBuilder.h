#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ShellExtTest {

// One image of an icon file, described pixel by pixel (rows from the top).
struct IcoImage
{
    int width = 16;
    int height = 16;
    int bitCount = 32;
    // 24 and 32 bits: the colours, 0xAARRGGBB (alpha written only at 32 bits).
    std::vector<std::uint32_t> argb;
    // 1, 4 and 8 bits: the palette and one index per pixel.
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indexes;
    // One flag per pixel, true = transparent; empty: transparent where alpha is 0.
    std::vector<bool> mask;
    bool writeMask = true;
};

IcoImage solidImage(int width, int height, std::uint32_t argb, int bitCount = 32);

// An ".ico" file with the images as device-independent bitmaps.
std::vector<std::uint8_t> buildIco(const std::vector<IcoImage>& images);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace ShellExtTest
