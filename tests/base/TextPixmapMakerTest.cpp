#include "TextPixmapMaker.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

TEST(TextPixmapMaker, DrawsTheTextOnATransparentPictureOfItsSize)
{
    QFont font;
    font.setPointSizeF(14);
    const QColor accent(255, 93, 72);
    const QPixmap pixmap = TextPixmapMaker::instance()->makePixmap("Send", font, accent);

    const QRect bounds = QFontMetrics(font).boundingRect("Send");
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), bounds.size());
    EXPECT_TRUE(pixmap.hasAlphaChannel());

    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    int clear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                ++clear;
            } else if (pixel.alpha() == 255) {
                // Solid pixels carry the pen's colour.
                EXPECT_EQ(pixel.rgb(), accent.rgb()) << x << "," << y;
                ++inked;
            }
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_GT(clear, 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    TextPixmapMaker::deleteInstance();
}

TEST(TextPixmapMaker, AnEmptyTextGivesANullPicture)
{
    const QPixmap pixmap = TextPixmapMaker::instance()->makePixmap("", QFont(), Qt::black);
    EXPECT_TRUE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(0, 0));
    TextPixmapMaker::deleteInstance();
}
