/*
 * Builds ".ico" file bytes from pixel descriptions so the icon reader can be tested against known
 * input. Each IcoImage becomes a device-independent bitmap (a 40-byte header, the palette, colour
 * rows written bottom-up, then an optional one-bit mask), and buildIco puts a directory of one
 * 16-byte entry per image in front, whose offsets point at those bitmaps in image order. All
 * multi-byte fields go through put16 and put32, low byte first. solidImage gives a uniform
 * starting image, writeBytes stores the result in a file.
 */
#include "IcoBuilder.h"

#include <fstream>

namespace ShellExtTest {

namespace {

// Low byte first; the casts drop anything above 16 bits, e.g. 0x1234 gives 0x34 then 0x12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<std::uint8_t> encodeBitmap(const IcoImage& image)
{
    std::vector<std::uint8_t> out;
    // Header size, followed by width and height.
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(image.width));
    // An icon bitmap's height covers the colour rows and the mask rows together, so 16 is stored
    // as 32; the reader test patches an odd height here to see it refused.
    put32(out, static_cast<std::uint32_t>(image.height * 2));
    // One plane, then bits per pixel.
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(image.bitCount));
    // Compression 0 (uncompressed), image size 0, and both resolutions 0.
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Colours used: the palette length for paletted images, 0 otherwise; the last field, important
    // colours, stays 0.
    put32(out, image.bitCount <= 8 ? static_cast<std::uint32_t>(image.palette.size()) : 0);
    put32(out, 0);
    // Each entry takes four bytes, blue, green, red and a zero byte, because the top byte is
    // cleared before writing.
    for (std::uint32_t colour : image.palette)
        put32(out, colour & 0x00FFFFFF);

    // Rows are padded to a multiple of 32 bits: width 16 at 4 bits is 64 bits, 8 bytes; at 24 bits
    // 384 bits, 48 bytes; at 1 bit 16 bits, rounded to 4 bytes.
    std::size_t stride = ((static_cast<std::size_t>(image.width) * image.bitCount + 31) / 32) * 4;
    // IcoImage rows run from the top, bitmap rows from the bottom, so the last row is written
    // first.
    for (int row = image.height - 1; row >= 0; --row) {
        std::vector<std::uint8_t> line(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            std::size_t i = static_cast<std::size_t>(row) * image.width + x;
            // Colours go out as blue, green, red and, at 32 bits, alpha, the bytes of 0xAARRGGBB
            // from lowest up.
            if (image.bitCount == 32 || image.bitCount == 24) {
                std::uint32_t c = image.argb[i];
                std::size_t at = static_cast<std::size_t>(x) * (image.bitCount / 8);
                line[at] = static_cast<std::uint8_t>(c);
                line[at + 1] = static_cast<std::uint8_t>(c >> 8);
                line[at + 2] = static_cast<std::uint8_t>(c >> 16);
                if (image.bitCount == 32)
                    line[at + 3] = static_cast<std::uint8_t>(c >> 24);
            } else {
                // Indexes are packed from the most significant bit: at 4 bits, x = 0 gets shift 4
                // (high nibble) and x = 1 gets shift 0 (low nibble) of byte 0.
                int bit = x * image.bitCount;
                int shift = 8 - image.bitCount - bit % 8;
                line[bit / 8] |= static_cast<std::uint8_t>(image.indexes[i] << shift);
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    if (image.writeMask) {
        // One bit per pixel, padded to 4 bytes per row, so width 16 gives 4 bytes.
        std::size_t maskStride = ((static_cast<std::size_t>(image.width) + 31) / 32) * 4;
        for (int row = image.height - 1; row >= 0; --row) {
            std::vector<std::uint8_t> line(maskStride, 0);
            for (int x = 0; x < image.width; ++x) {
                std::size_t i = static_cast<std::size_t>(row) * image.width + x;
                // An explicit mask wins; without one a pixel is transparent where its alpha is 0,
                // and a paletted image without a mask, having no colours, is fully opaque.
                bool transparent = image.mask.empty()
                                       ? (!image.argb.empty() && (image.argb[i] >> 24) == 0)
                                       : image.mask[i];
                if (transparent)
                    line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    return out;
}

} // namespace

// Palette, indexes and mask stay empty, so the mask is later taken from the alpha of argb.
IcoImage solidImage(int width, int height, std::uint32_t argb, int bitCount)
{
    IcoImage image;
    image.width = width;
    image.height = height;
    image.bitCount = bitCount;
    image.argb.assign(static_cast<std::size_t>(width) * height, argb);
    return image;
}

std::vector<std::uint8_t> buildIco(const std::vector<IcoImage>& images)
{
    std::vector<std::vector<std::uint8_t>> bitmaps;
    for (const IcoImage& image : images)
        bitmaps.push_back(encodeBitmap(image));
    std::vector<std::uint8_t> out;
    // Reserved 0, type 1 for an icon (the reader test patches in 2 to be refused), then the image
    // count.
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(images.size()));
    // The first bitmap follows the 6-byte header and the entries: one image gives offset 22, where
    // the reader test expects the bitmap header.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The entry's size fields are single bytes; 256 and larger are written as 0.
        out.push_back(static_cast<std::uint8_t>(images[i].width >= 256 ? 0 : images[i].width));
        out.push_back(static_cast<std::uint8_t>(images[i].height >= 256 ? 0 : images[i].height));
        // Colour count and reserved byte, both 0.
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, static_cast<std::uint32_t>(images[i].bitCount));
        // Bytes and offset of this bitmap; the offset then advances so the bitmaps, appended below
        // in the same order, follow one another without gaps.
        put32(out, static_cast<std::uint32_t>(bitmaps[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(bitmaps[i].size());
    }
    for (const auto& bitmap : bitmaps)
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // trunc replaces any earlier content of the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace ShellExtTest
