// Reading the ".ico" files of the device-info cache and the program icon.
#include "compat/IconFileReader.h"
#include "IcoBuilder.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ShellCompat;
using namespace ShellExtTest;

namespace {

// A 16 x 16 image whose pixels differ, with every alpha level the cache
// writer produces: opaque, translucent, transparent.
IcoImage patterned()
{
    // Starting from all-zero pixels; every pixel is then overwritten.
    IcoImage image = solidImage(16, 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Alpha runs along diagonals: (x + y) % 3 gives 0 → 0xFF, 1 → 0x80, 2 → 0, so (1,0) is
            // translucent and (2,0) transparent.
            std::uint32_t alpha = (x + y) % 3 == 0 ? 0xFF : (x + y) % 3 == 1 ? 0x80 : 0x00;
            // Red x * 16, green y * 16, blue 0x42: pixel (15,15), with 30 % 3 = 0, is 0xFFF0F042.
            image.argb[y * 16 + x] = (alpha << 24) | (x * 16 << 16) | (y * 16 << 8) | 0x42;
        }
    return image;
}

TEST(IconFileReaderTest, Reads32BitImagesWithAlpha)
{
    IcoImage image = patterned();
    // The image already has the wanted size, so nothing is scaled and each pixel must come back
    // unchanged, translucent colours included.
    auto icon = IconFileReader::decode(buildIco({image}), 16);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 16);
    ASSERT_EQ(icon->height, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(icon->pixel(x, y), image.argb[y * 16 + x]) << x << "," << y;
}

TEST(IconFileReaderTest, OlderFormatsTakeTransparencyFromTheMask)
{
    // A 24-bit image has no alpha; only the mask makes pixel 0 transparent, and its colour is kept
    // with alpha 0 as the cases expect.
    IcoImage truecolour = solidImage(16, 16, 0xFF123456, 24);
    truecolour.mask.assign(256, false);
    truecolour.mask[0] = true;

    IcoImage paletted;
    paletted.bitCount = 8;
    // Index 1 (red) fills the image, pixel 17, that is (1,1), is green, and the last pixel is
    // masked.
    paletted.palette = {0x000000, 0xFF0000, 0x00FF00};
    paletted.indexes.assign(256, 1);
    paletted.indexes[17] = 2;
    paletted.mask.assign(256, false);
    paletted.mask[255] = true;

    // The same indexes fit in 4 bits, so the expectations match the 8-bit case.
    IcoImage fourBit = paletted;
    fourBit.bitCount = 4;

    IcoImage monochrome;
    monochrome.bitCount = 1;
    monochrome.palette = {0x000000, 0xFFFFFF};
    monochrome.indexes.assign(256, 0);
    // Only pixel 1 is white; the rest use palette entry 0, black.
    monochrome.indexes[1] = 1;
    monochrome.mask.assign(256, false);

    // A 32-bit image whose alpha is all zero is an old-style one.
    IcoImage noAlpha = solidImage(16, 16, 0x00ABCDEF, 32);
    // With the mask deciding, pixel 3 gets alpha 0 and all others are made opaque.
    noAlpha.mask.assign(256, false);
    noAlpha.mask[3] = true;

    struct Case
    {
        const char* what;
        IcoImage image;
        std::vector<std::pair<int, std::uint32_t>> pixels; // index, expected
    };
    const std::vector<Case> cases = {
        {"24 bits", truecolour, {{0, 0x00123456}, {1, 0xFF123456}}},
        {"8 bits", paletted, {{0, 0xFFFF0000}, {17, 0xFF00FF00}, {255, 0x00FF0000}}},
        {"4 bits", fourBit, {{0, 0xFFFF0000}, {17, 0xFF00FF00}, {255, 0x00FF0000}}},
        {"1 bit", monochrome, {{0, 0xFF000000}, {1, 0xFFFFFFFF}}},
        {"32 bits without alpha", noAlpha, {{0, 0xFFABCDEF}, {3, 0x00ABCDEF}}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure inside the loop with the case name.
        SCOPED_TRACE(c.what);
        auto icon = IconFileReader::decode(buildIco({c.image}), 16);
        ASSERT_TRUE(icon);
        for (const auto& [index, expected] : c.pixels)
            EXPECT_EQ(icon->pixels[index], expected) << "pixel " << index;
    }
}

TEST(IconFileReaderTest, PicksTheClosestImageAndScalesItToTheWantedSize)
{
    // Left half blue, right half red, so scaling can be checked at opposite corners.
    IcoImage big = solidImage(32, 32, 0xFF0000FF);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            big.argb[y * 32 + x] = 0xFFFF0000;
    IcoImage small = solidImage(16, 16, 0xFF00FF00);
    // Same size as small but 24 bits and black; it comes before small in the file, so the choice
    // cannot rest on position.
    IcoImage small4 = solidImage(16, 16, 0xFF000000, 24);

    auto chosen = IconFileReader::decode(buildIco({big, small4, small}), 16);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->pixel(5, 5), 0xFF00FF00u) << "16 x 16 with the most bits wins";

    // Only the 32 x 32 image is present, so it is scaled down to 16; (0,0) must come from the blue
    // half and (15,15) from the red half.
    auto scaled = IconFileReader::decode(buildIco({big}), 16);
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->width, 16);
    EXPECT_EQ(scaled->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(scaled->pixel(15, 15), 0xFFFF0000u);

    // An 8 x 8 image is enlarged to 16 x 16; a uniform colour makes the result independent of the
    // sampling.
    auto enlarged = IconFileReader::decode(buildIco({solidImage(8, 8, 0xFF111111)}), 16);
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->width, 16);
    EXPECT_EQ(enlarged->pixel(15, 15), 0xFF111111u);
}

TEST(IconFileReaderTest, RefusesMalformedFiles)
{
    // One 32-bit image: 22 bytes of directory, 40 of header, 1024 of colour rows and 64 of mask,
    // 1150 bytes, so "cut short" at 200 ends inside the colour rows.
    const std::vector<std::uint8_t> good = buildIco({solidImage(16, 16, 0xFF00FF00)});
    // Copies the good file and overwrites bytes from the given offset.
    auto patch = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> out = good;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[at + i] = bytes[i];
        return out;
    };
    // Directory 6 bytes, one entry of 16, then the bitmap header at 22.
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    IcoImage badIndex;
    badIndex.bitCount = 8;
    // One palette entry while every index is 5.
    badIndex.palette = {0x000000};
    badIndex.indexes.assign(256, 5);
    std::vector<std::uint8_t> png = good;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The PNG signature replaces the start of the bitmap header.
    std::copy(std::begin(signature), std::end(signature), png.begin() + 22);

    const std::vector<Case> cases = {
        {"empty", {}},
        {"cursor type", patch(2, {2, 0})},
        {"no images", patch(4, {0, 0})},
        {"entry past the end", patch(18, {0xFF, 0xFF, 0, 0})},
        {"size past the end", patch(14, {0xFF, 0xFF, 0, 0})},
        {"odd bitmap height", patch(22 + 8, {33, 0, 0, 0})},
        {"huge width", patch(22 + 4, {0, 0x10, 0, 0})},
        {"negative height", patch(22 + 8, {0xE0, 0xFF, 0xFF, 0xFF})},
        {"16 bits per pixel", patch(22 + 14, {16, 0})},
        {"compressed", patch(22 + 16, {3, 0, 0, 0})},
        {"stored as PNG", png},
        {"palette index out of range", buildIco({badIndex})},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(IconFileReader::decode(c.bytes, 16));
    }
}

TEST(IconFileReaderTest, LoadsOnlyRegularFiles)
{
    // A fresh folder, so "missing.ico" surely does not exist.
    std::string dir = ParceloraTest::TestEnvironment::makeTempDir("icons");
    writeBytes(dir + "/ok.ico", buildIco({solidImage(16, 16, 0xFF010203)}));
    auto icon = IconFileReader::load(dir + "/ok.ico", 16);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixel(0, 0), 0xFF010203u);
    EXPECT_FALSE(IconFileReader::load(dir + "/missing.ico", 16));
    // The folder itself exists but is no regular file, and must be refused.
    EXPECT_FALSE(IconFileReader::load(dir, 16));
}

} // namespace
