// The icons of the device-info cache are written by the main program with
// Qt's "ICO" image writer; the extension must read exactly what it writes.
#include "TestEnvironment.h"
#include "compat/IconFileReader.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace ShellCompat;

namespace {

// The alpha pattern differs from the other test's: (x * 16 + y) % 3 picks 255, 128 or 0; red is x
// * 16, green y * 16, blue 200.
TEST(IconFromCacheWriterTest, ReadsQtWrittenIconsPixelForPixel)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int alpha = (x * 16 + y) % 3 == 0 ? 255 : (x * 16 + y) % 3 == 1 ? 128 : 0;
            image.setPixel(x, y, qRgba(x * 16, y * 16, 200, alpha));
        }
    std::string path = ParceloraTest::TestEnvironment::makeTempDir("qtico") + "/dev.ico";
    // Written through a QPixmap, the same road the extension's input takes.
    ASSERT_TRUE(QPixmap::fromImage(image).save(QString::fromStdString(path), "ICO"));

    auto icon = IconFileReader::load(path, 16);
    ASSERT_TRUE(icon);
    // The expectation goes through the same pixmap conversion, so any change it makes to
    // translucent colours is expected too.
    QImage expected = QPixmap::fromImage(image).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            QRgb want = expected.pixel(x, y);
            std::uint32_t got = icon->pixel(x, y);
            ASSERT_EQ(got >> 24, static_cast<std::uint32_t>(qAlpha(want))) << x << "," << y;
            // Fully transparent pixels are compared by alpha alone, since their colour is not
            // checked.
            if (qAlpha(want) != 0) {
                ASSERT_EQ(got, static_cast<std::uint32_t>(want)) << x << "," << y;
            }
        }
}

TEST(IconFromCacheWriterTest, ReadsTheRoundedDeviceIconDrawing)
{
    // The cache writer's drawing: a 32 x 16 picture scaled into the top half
    // of a transparent 16 x 16 image, clipped to rounded corners.
    QImage source(32, 16, QImage::Format_ARGB32);
    // 10, 120, 230 is 0x0A78E6, the colour expected in the picture.
    source.fill(QColor(10, 120, 230));
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(QColor(255, 255, 255, 0));
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // Corners with radius 3 are clipped, so the corner pixel (0,0) keeps at most a faint
        // antialiased alpha.
        clip.addRoundedRect(0.0, 0.0, 16.0, 16.0, 3.0, 3.0, Qt::AbsoluteSize);
        painter.setClipPath(clip);
        // Keeping the 2:1 aspect ratio gives a 16 x 8 picture, so rows 8 to 15 stay transparent
        // and (8,12) has alpha 0.
        painter.drawImage(0, 0,
                          source.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    std::string path = ParceloraTest::TestEnvironment::makeTempDir("qtico") + "/round.ico";
    ASSERT_TRUE(QPixmap::fromImage(canvas).save(QString::fromStdString(path), "ICO"));

    auto icon = IconFileReader::load(path, 16);
    ASSERT_TRUE(icon);
    EXPECT_LT(icon->pixel(0, 0) >> 24, 32u) << "rounded (antialiased) corner";
    EXPECT_EQ(icon->pixel(8, 4), 0xFF0A78E6u);
    EXPECT_EQ(icon->pixel(8, 12) >> 24, 0u) << "below the picture";
}

} // namespace
