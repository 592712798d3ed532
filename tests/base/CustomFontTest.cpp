/*
 * Tests CustomFont, which builds a QFont whose point size is the requested size times a factor
 * taken from the installed ScreenInfo, with normal or bold weight and optional underline. The
 * factor is fixed by the first font built in the process, so the suite installs a 120 dpi screen
 * before any font exists.
 */
#include "CustomFont.h"

#include <platform/ScreenInfo.h>

#include <gtest/gtest.h>

namespace {

class FixedScreen : public Platform::ScreenInfo
{
public:
    explicit FixedScreen(double dpi) : m_dpi(dpi) {}
    // Only the horizontal logical dpi is overridden, which is all the font factor needs here.
    double logicalDpiX() const override { return m_dpi; }

private:
    double m_dpi;
};

// The factor is taken once per process, from the first font built: every case
// here runs on a 120 dots-per-inch screen, installed before any font exists.
class CustomFontTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Platform::ScreenInfo::install(std::make_unique<FixedScreen>(120.0));
    }
    static void TearDownTestSuite() { Platform::ScreenInfo::install(nullptr); }
};

struct SizeCase
{
    double points;
    double scaled;
};

} // namespace

TEST_F(CustomFontTest, ScalesEveryPointSizeByTheScreenFactor)
{
    // 0.8 agrees with 96 divided by the screen's 120 dpi, so 10 points becomes 8.0 and 10.5
    // becomes 8.4.
    EXPECT_DOUBLE_EQ(CustomFont::dpiFontFactor(), 0.8);
    for (const SizeCase& c : {SizeCase{8, 6.4}, SizeCase{10, 8.0}, SizeCase{10.5, 8.4},
                              SizeCase{12, 9.6}, SizeCase{20, 16.0}})
        EXPECT_NEAR(CustomFont(c.points).font().pointSizeF(), c.scaled, 1e-5) << c.points;
}

TEST_F(CustomFontTest, SetsWeightAndUnderline)
{
    const QFont plain = CustomFont(10).font();
    EXPECT_EQ(plain.weight(), 50);
    EXPECT_FALSE(plain.underline());

    // The flags come in the order underline then bold: (10, false, true) is bold, and (10, true,
    // false) is underlined.
    const QFont bold = CustomFont(10, false, true).font();
    EXPECT_EQ(bold.weight(), 75);
    EXPECT_FALSE(bold.underline());

    const QFont underlined = CustomFont(10, true, false).font();
    EXPECT_EQ(underlined.weight(), 50);
    EXPECT_TRUE(underlined.underline());
}

TEST_F(CustomFontTest, StartsFromTheGivenFont)
{
    QFont base("Roboto");
    base.setItalic(true);
    base.setWeight(QFont::Bold);
    const QFont font = CustomFont(base, 14, false, false).font();
    EXPECT_EQ(font.family(), QString("Roboto"));
    EXPECT_TRUE(font.italic());
    // Family and italic come from the given font, but its bold is replaced by the normal weight
    // because the bold flag is false; 14 × 0.8 gives 11.2.
    EXPECT_EQ(font.weight(), 50);
    EXPECT_NEAR(font.pointSizeF(), 11.2, 1e-5);
}

TEST_F(CustomFontTest, KeepsTheFirstFactorWhenTheScreenChanges)
{
    const CustomFont first(10);
    EXPECT_NEAR(first.font().pointSizeF(), 8.0, 1e-5);
    Platform::ScreenInfo::install(std::make_unique<FixedScreen>(96.0));
    EXPECT_DOUBLE_EQ(CustomFont::dpiFontFactor(), 1.0);
    // At 96 dpi the factor would be 1.0, yet a new font still gets 8.0 because the first factor
    // stays.
    EXPECT_NEAR(CustomFont(10).font().pointSizeF(), 8.0, 1e-5);
    // The 120 dpi screen is restored so the suite's later cases still see the screen they were set
    // up with.
    Platform::ScreenInfo::install(std::make_unique<FixedScreen>(120.0));
}
