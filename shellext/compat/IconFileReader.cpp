/*
 * Decodes icon files into Icon pictures of one exact square size. load reads a regular file of
 * limited size whole, and decode checks the directory and keeps only entries whose bytes lie
 * inside the file. chooseEntry picks one of those entries by size and colour depth. decodeBitmap
 * turns that uncompressed bitmap into top-down ARGB pixels, taking transparency from the alpha
 * bytes or, failing that, from the mask. scaled resizes the result by nearest neighbour.
 */
#include "compat/IconFileReader.h"

#include "compat/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShellCompat {

namespace {

// Caps image width and height, and also serves as the penalty base that ranks any smaller image
// behind every larger one.
constexpr int MaxDimension = 256;
constexpr std::size_t DirectorySize = 6;
constexpr std::size_t EntrySize = 16;
constexpr std::size_t InfoHeaderSize = 40;

// Both readers take little-endian values.
std::uint16_t read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Entry
{
    int width;
    int height;
    int bitCount;
    std::uint32_t size;
    std::uint32_t offset;
};

// The image to decode: the wanted size with the most colours, else the
// smallest larger one, else the largest.
const Entry* chooseEntry(const std::vector<Entry>& entries, int size)
{
    const Entry* best = nullptr;
    // For size 32, extents 16, 32 and 48 score 272, 0 and 16. With 32 missing, 48 wins. Among
    // equal scores the higher bit count wins, and the first entry seen keeps a full tie.
    auto score = [size](const Entry& e) {
        int extent = e.width > e.height ? e.width : e.height;
        if (extent == size)
            return 0;
        if (extent > size)
            return extent - size;
        return MaxDimension + (size - extent);
    };
    for (const Entry& e : entries) {
        if (!best || score(e) < score(*best) ||
            (score(e) == score(*best) && e.bitCount > best->bitCount))
            best = &e;
    }
    return best;
}

std::optional<Icon> decodeBitmap(const std::uint8_t* data, std::size_t size)
{
    if (size < InfoHeaderSize)
        return std::nullopt;
    // The offsets follow the standard 40-byte bitmap info header. A compression value of 0 means
    // uncompressed pixels.
    std::uint32_t headerSize = read32(data);
    auto width = static_cast<std::int32_t>(read32(data + 4));
    auto doubleHeight = static_cast<std::int32_t>(read32(data + 8));
    int bitCount = read16(data + 14);
    std::uint32_t compression = read32(data + 16);
    std::uint32_t coloursUsed = read32(data + 32);
    if (headerSize < InfoHeaderSize || headerSize > size || compression != 0)
        return std::nullopt;
    // The height covers the colour image and the mask below it.
    if (width <= 0 || width > MaxDimension || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > MaxDimension)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    int height = doubleHeight / 2;

    std::size_t paletteCount = 0;
    if (bitCount <= 8) {
        std::size_t maxColours = std::size_t{1} << bitCount;
        // When the colours-used field is 0, the full palette is assumed. A 4-bit image then has 16
        // entries, which take 64 bytes.
        paletteCount = coloursUsed == 0 ? maxColours : coloursUsed;
        if (paletteCount > maxColours)
            return std::nullopt;
    }
    std::size_t paletteOffset = headerSize;
    std::size_t pixelOffset = paletteOffset + paletteCount * 4;
    // Rows are padded to 4 bytes. A width of 20 at 4 bits gives (80 + 31) / 32 * 4 = 12 bytes, and
    // its 1-bit mask row gives 4.
    std::size_t colourStride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::size_t maskOffset = pixelOffset + colourStride * height;
    // This check also covers the palette, because the palette lies before the pixels.
    if (maskOffset > size)
        return std::nullopt;
    // A 32-bit image carries its own alpha and may come without a mask.
    bool hasMask = maskOffset + maskStride * height <= size;
    if (!hasMask && bitCount != 32)
        return std::nullopt;

    Icon icon;
    icon.width = width;
    icon.height = height;
    icon.pixels.resize(static_cast<std::size_t>(width) * height);
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        // Rows are stored from the bottom up.
        const std::uint8_t* line = data + pixelOffset + colourStride * (height - 1 - row);
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            if (bitCount == 32) {
                const std::uint8_t* p = line + x * 4;
                // The bytes are stored blue, green, red, alpha. If every alpha byte is zero, the
                // image counts as having no alpha.
                argb = (static_cast<std::uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
                anyAlpha = anyAlpha || p[3] != 0;
            } else if (bitCount == 24) {
                const std::uint8_t* p = line + x * 3;
                argb = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
            } else {
                int bitOffset = x * bitCount;
                // Pixels are packed from the high bit down. At 4 bits, x = 3 lands in byte 1 with
                // shift 0 (the low nibble). At 1 bit, x = 10 lands in byte 1 with shift 5.
                int shift = 8 - bitCount - (bitOffset % 8);
                std::size_t index = (line[bitOffset / 8] >> shift) & ((1 << bitCount) - 1);
                // An index past the palette rejects the whole image rather than reading beyond it.
                if (index >= paletteCount)
                    return std::nullopt;
                const std::uint8_t* p = data + paletteOffset + index * 4;
                argb = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
            }
            icon.pixels[static_cast<std::size_t>(row) * width + x] = argb;
        }
    }
    // Without alpha of its own the image takes its transparency from the mask:
    // a set bit is a transparent pixel.
    if (!anyAlpha && hasMask) {
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* line = data + maskOffset + maskStride * (height - 1 - row);
            for (int x = 0; x < width; ++x) {
                // Mask bits are also taken from the high bit down.
                bool transparent = (line[x / 8] >> (7 - x % 8)) & 1;
                std::uint32_t& argb = icon.pixels[static_cast<std::size_t>(row) * width + x];
                argb = transparent ? (argb & 0x00FFFFFFu) : (argb | 0xFF000000u);
            }
        }
    }
    return icon;
}

Icon scaled(const Icon& source, int size)
{
    // An image already at the wanted size is copied unchanged.
    if (source.width == size && source.height == size)
        return source;
    Icon result;
    result.width = size;
    result.height = size;
    result.pixels.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            result.pixels[static_cast<std::size_t>(y) * size + x] =
                source.pixel(x * source.width / size, y * source.height / size);
    return result;
}

} // namespace

std::optional<Icon> IconFileReader::decode(const std::vector<std::uint8_t>& bytes, int size)
{
    if (size <= 0 || size > MaxDimension || bytes.size() < DirectorySize)
        return std::nullopt;
    const std::uint8_t* data = bytes.data();
    // The header must start with a zero reserved word followed by type 1, the value for icons.
    if (read16(data) != 0 || read16(data + 2) != 1)
        return std::nullopt;
    std::size_t count = read16(data + 4);
    // All directory entries must fit inside the file before any of them is read.
    if (count == 0 || DirectorySize + count * EntrySize > bytes.size())
        return std::nullopt;

    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + DirectorySize + i * EntrySize;
        Entry entry;
        // A zero byte in the width or height field stands for 256.
        entry.width = e[0] == 0 ? 256 : e[0];
        entry.height = e[1] == 0 ? 256 : e[1];
        entry.bitCount = read16(e + 6);
        entry.size = read32(e + 8);
        entry.offset = read32(e + 12);
        // Subtracting instead of adding keeps offset + size from wrapping. Entries that reach past
        // the file are skipped, not treated as errors.
        if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset)
            continue;
        entries.push_back(entry);
    }
    const Entry* chosen = chooseEntry(entries, size);
    if (!chosen)
        return std::nullopt;
    auto icon = decodeBitmap(data + chosen->offset, chosen->size);
    if (!icon)
        return std::nullopt;
    return scaled(*icon, size);
}

std::optional<Icon> IconFileReader::load(const std::string& path, int size)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. The descriptor is closed on every return
    // because FileDescriptor owns it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return std::nullopt;
    struct stat info;
    // Only non-empty regular files up to MaxFileSize are read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::size_t>(info.st_size) > MaxFileSize)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        // A short read simply continues the loop. End of file or an error ends it with whatever
        // has been read so far.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // A file cut short while it is being rewritten is read as far as it goes;
    // the decoder refuses images that do not fit.
    bytes.resize(done);
    return decode(bytes, size);
}

} // namespace ShellCompat
