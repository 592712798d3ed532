#pragma once

#include "compat/Icon.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ShellCompat {

// Reads ".ico" files: the icon directory and its device-independent bitmap
// images of 1, 4, 8, 24 or 32 bits per pixel with their transparency masks.
// Images stored as PNG are not read. The image closest to the wanted size is
// taken and scaled to exactly that size.
class IconFileReader
{
public:
    // Larger files are not read: no icon of this kind comes near it.
    static constexpr std::size_t MaxFileSize = 4 * 1024 * 1024;

    static std::optional<Icon> load(const std::string& path, int size);
    static std::optional<Icon> decode(const std::vector<std::uint8_t>& bytes, int size);
};

} // namespace ShellCompat
