#include "TextPixmapMaker.h"

#include "CustomFont.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTranslator>

#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(parcelora_resources);
}

namespace {

// The first and last columns of image that hold ink (more than half
// covered), or (-1, -1) when none does.
std::pair<int, int> inkedColumns(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y).alpha() > 127) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// How wide the ink of text is where nothing cuts it.
int uncutInkWidth(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    const int margin = metrics.height();
    QImage canvas(metrics.horizontalAdvance(text) + 2 * margin, 3 * metrics.height(),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(margin, metrics.height() + metrics.ascent(), text);
    painter.end();
    const auto [first, last] = inkedColumns(canvas);
    return last - first + 1;
}

} // namespace

TEST(TextPixmapMaker, DrawsTheTextOnATransparentPictureOfItsSize)
{
    QFont font;
    font.setPointSizeF(14);
    const QColor accent(255, 93, 72);
    const QPixmap pixmap = TextPixmapMaker::instance()->makePixmap("Send", font, accent);

    const QFontMetrics metrics(font);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_GE(pixmap.width(), metrics.horizontalAdvance("Send"));
    EXPECT_GE(pixmap.height(), metrics.height());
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

// The texts of the empty device list, in each language with the program's
// font for it: the picture holds each whole, however far the advance of its
// glyphs reaches beyond their ink (a closing "。" is mostly empty room).
TEST(TextPixmapMaker, ThePictureHoldsTheWholeTextInEveryLanguage)
{
    initResources();
    const struct
    {
        const char* language;
        const char* family;
    } languages[] = {{"", "Roboto"}, {"ko", "NanumBarunGothic"}, {"ja", "Noto Sans CJK JP"}};
    const QFont programFont = QApplication::font();
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        QTranslator translator;
        if (*language.language) {
            ASSERT_TRUE(translator.load(
                QStringLiteral(":/resource/lang/lang_%1.qm").arg(language.language)));
            QCoreApplication::installTranslator(&translator);
        }
        QApplication::setFont(QFont(language.family));
        const QFont font = CustomFont(12).font();
        for (const char* source : {"No Recent Device Found.", "Send Files now."}) {
            const QString text = QCoreApplication::translate("MasterList", source);
            SCOPED_TRACE(text.toStdString());
            if (*language.language) {
                EXPECT_NE(text, QString::fromLatin1(source));
            }
            const QPixmap pixmap =
                TextPixmapMaker::instance()->makePixmap(text, font, QColor(178, 178, 178));
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_GE(pixmap.width(), QFontMetrics(font).horizontalAdvance(text));
            // No ink is cut off at either edge: the picture shows as much of
            // it as a canvas with room to spare (give or take the column a
            // centred text may fall across).
            const auto [first, last] = inkedColumns(pixmap.toImage());
            ASSERT_GE(first, 0);
            EXPECT_GE(last - first + 1, uncutInkWidth(text, font) - 1);
        }
        QCoreApplication::removeTranslator(&translator);
    }
    QApplication::setFont(programFont);
    TextPixmapMaker::deleteInstance();
}
