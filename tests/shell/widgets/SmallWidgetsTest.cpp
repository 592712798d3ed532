/*
 * Exercises the small custom widgets, each with its own cases: the title strip's dragging and
 * drawing, the coloured number label, the clipboard label's signal and note, both kinds of loading
 * label, the eliding multi-line label, the round clipped picture and the dim overlay. Each case
 * builds the widget, often inside a plain parent window that owns it. It then drives the widget
 * with synthetic events or direct slot calls and checks its text, its state or its grabbed pixels.
 * Resources come from the WidgetCase fixture, which also deletes the singletons after each case.
 */
#include "CustomClipBoardLabel.h"
#include "CustomClippedPixmap.h"
#include "CustomLoadingLabel.h"
#include "CustomMultiLineLabel.h"
#include "CustomPairNumLabel.h"
#include "CustomTitleBarWidget.h"
#include "DimEffect.h"
#include "QtWaits.h"
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using WidgetTest::near;

namespace {

// Sends the event synchronously, with the local position derived from the global one, so the
// widget sees the point a real pointer at that screen position would give.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Mixed Korean and Japanese text, long enough that three lines at 200 pixels still end in an
// ellipsis.
const QString kLongKorean = QString::fromUtf8(
    "받는 사람이 파일을 모두 받을 때까지 이 창을 닫지 마세요. 전송이 끝나면 기록에 남고 "
    "언제든지 다시 보낼 수 있습니다. 受信者がすべてのファイルを受け取るまで、この画面を閉じないで"
    "ください。");

} // namespace

using SmallWidgetsTest = WidgetTest::WidgetCase;

TEST_F(SmallWidgetsTest, TheTitleStripDragsItsWindowWithTheLeftButtonOnly)
{
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* strip = new CustomTitleBarWidget(&window);
    strip->setGeometry(0, 0, 300, 37);
    window.show();
    EXPECT_EQ(strip->height(), 37);

    // The press point is 50,10 inside the window, so 150,110 on screen.
    const QPoint grab = window.geometry().topLeft() + QPoint(50, 10);
    sendMouse(strip, QEvent::MouseButtonPress, grab, Qt::RightButton, Qt::RightButton);
    // A move with only the right button held must leave the window where it is.
    sendMouse(strip, QEvent::MouseMove, grab + QPoint(40, 30), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(window.geometry().topLeft(), QPoint(100, 100));

    sendMouse(strip, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // With the left button held, the window follows the pointer's offset from the press point:
    // 40,30 moves it from 100,100 to 140,130.
    sendMouse(strip, QEvent::MouseMove, grab + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.geometry().topLeft(), QPoint(140, 130));
    // The offset is still measured from the press, not from the last move: -20,5 gives 80,105.
    sendMouse(strip, QEvent::MouseMove, grab + QPoint(-20, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.geometry().topLeft(), QPoint(80, 105));
}

TEST_F(SmallWidgetsTest, TheTitleStripShowsTheLogoAndABottomRule)
{
    QWidget window;
    window.resize(300, 37);
    auto* strip = new CustomTitleBarWidget(&window);
    strip->setGeometry(0, 0, 300, 37);
    window.show();
    const QImage image = strip->grab().toImage();
    // A pixel inside the logo, matched within the default tolerance of 40 per channel.
    EXPECT_TRUE(near(image.pixelColor(12, 15), QColor(255, 93, 72)));
    // Row 36 is the last row of the 37-high strip, and the rule runs along it from the middle to
    // the right edge.
    EXPECT_EQ(image.pixelColor(150, 36), QColor(231, 231, 231));
    EXPECT_EQ(image.pixelColor(299, 36), QColor(231, 231, 231));
}

TEST_F(SmallWidgetsTest, PairNumbersCarryTheirColours)
{
    CustomPairNumLabel label(nullptr);
    // Colours are given as 0xRRGGBB and come out as #rrggbb in the markup. The first number takes
    // the first colour, while the slash, the second number and the unit stay black.
    label.setFirstColor(0xff5d48);
    label.setPairText(QStringLiteral("1.50"), QStringLiteral("3.00"), QStringLiteral("MB"));
    EXPECT_EQ(label.text(), QStringLiteral("<font color=\"#ff5d48\">1.50</font>"
                                           "<font color=\"#000000\">/3.00 MB</font>"));
    label.setSecondColor(0x929292);
    // A single number with its unit is drawn wholly in the second colour.
    label.setNumText(QStringLiteral("12"), QStringLiteral("bytes"));
    EXPECT_EQ(label.text(), QStringLiteral("<font color=\"#929292\">12 bytes</font>"));
}

TEST_F(SmallWidgetsTest, TheClipboardLabelReportsEveryReleaseAndShowsItsNote)
{
    QWidget window;
    auto* label = new CustomClipBoardLabel(&window);
    label->setText(QStringLiteral("<b>123456</b>"));
    window.show();
    QLabel* inner = label->label();
    // The inner label shows the markup as plain text, while text() returns it unchanged.
    EXPECT_EQ(inner->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>123456</b>"));

    QSignalSpy clicked(label, SIGNAL(clickClipBoard()));
    // A release of any button emits the signal, and while no note is set no tooltip shows.
    QTest::mouseRelease(inner, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(QToolTip::isVisible());

    label->setToolTipText(QStringLiteral("복사됨"));
    QTest::mouseRelease(inner, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("복사됨"));
}

TEST_F(SmallWidgetsTest, AFrameListLoadingLabelStepsRoundItsFrames)
{
    const QStringList frames = {QStringLiteral(":/resource/device/android.png"),
                                QStringLiteral(":/resource/contextdevice/android.png"),
                                QStringLiteral(":/resource/room/unread_arrow.png")};
    // The 10 is the timer interval; here nextFrame is invoked by name instead of waiting for
    // ticks.
    CustomLoadingLabel label(frames, 10, nullptr);
    EXPECT_TRUE(label.gifPath().isEmpty());
    // Four steps over three frames: the fourth wraps back to the first frame, and frameIndex is
    // then 1.
    const QSize sizes[] = {QSize(50, 50), QSize(16, 16), QSize(10, 12), QSize(50, 50)};
    for (const QSize& size : sizes) {
        QMetaObject::invokeMethod(&label, "nextFrame");
        EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), size);
    }
    EXPECT_EQ(label.frameIndex(), 1);

    // An empty list shows nothing rather than dividing by its length.
    CustomLoadingLabel empty(QStringList(), 10, nullptr);
    QMetaObject::invokeMethod(&empty, "nextFrame");
    EXPECT_TRUE(empty.pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(SmallWidgetsTest, AFrameListLoadingLabelIsDrivenByItsTimer)
{
    CustomLoadingLabel label(QStringList{QStringLiteral(":/resource/device/web.png")}, 5, nullptr);
    // Nothing shows before the first tick; the 5 ms timer must fill the pixmap on its own within
    // the wait's limit.
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(ParceloraTest::qWaitFor([&] { return !label.pixmap(Qt::ReturnByValue).isNull(); }));
}

TEST_F(SmallWidgetsTest, AnAnimatedLoadingLabelPlaysItsPicture)
{
    for (const char* path : {":/resource/common/loading_96.gif", ":/resource/common/loading_03.gif",
                             ":/resource/room/progress_bar.gif"}) {
        // Given a path, the label plays it through a QMovie that is already running, centred in
        // the label.
        CustomLoadingLabel label(QLatin1String(path), nullptr);
        EXPECT_EQ(label.gifPath(), QLatin1String(path));
        QMovie* movie = label.movie();
        ASSERT_TRUE(movie) << path;
        EXPECT_TRUE(movie->isValid()) << path;
        EXPECT_GT(movie->frameCount(), 1) << path;
        EXPECT_EQ(movie->state(), QMovie::Running) << path;
        EXPECT_EQ(label.alignment(), Qt::AlignCenter);
    }
}

TEST_F(SmallWidgetsTest, AnAnimationThatPlaysOnceIsStartedAgain)
{
    QFile resource(QStringLiteral(":/resource/common/loading_03.gif"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    QByteArray bytes = resource.readAll();
    // Without its loop block the picture plays once and stops.
    const int loop = bytes.indexOf("NETSCAPE2.0");
    ASSERT_GT(loop, 3);
    bytes.remove(loop - 3, 19);
    const QString path =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("gif")) + "/once.gif";
    WidgetTest::writeBytes(path, bytes);

    CustomLoadingLabel label(path, nullptr);
    QMovie* movie = label.movie();
    ASSERT_TRUE(movie->isValid());
    QSignalSpy frames(movie, SIGNAL(frameChanged(int)));
    QSignalSpy finished(movie, SIGNAL(finished()));
    // Waits, for up to 20 seconds, for more frame changes than one pass holds. That happens only
    // if the movie starts again after finishing, which the finished signal and the Running state
    // then confirm.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() > movie->frameCount() + 2; }, 20000));
    EXPECT_GE(finished.count(), 1);
    EXPECT_EQ(movie->state(), QMovie::Running);
}

TEST_F(SmallWidgetsTest, TheMultiLineLabelElidesItsLastVisibleLine)
{
    CustomMultiLineLabel label(kLongKorean, nullptr);
    const QFontMetrics metrics(label.font());
    const int spacing = metrics.lineSpacing();
    // Exactly three line spacings high, so three lines fit and the third takes the ellipsis
    // (U+2026).
    label.resize(200, 3 * spacing);
    label.show();
    const QStringList three = label.visibleLines();
    ASSERT_EQ(three.size(), 3);
    EXPECT_FALSE(three[0].endsWith(QChar(0x2026)));
    EXPECT_FALSE(three[1].endsWith(QChar(0x2026)));
    EXPECT_TRUE(three[2].endsWith(QChar(0x2026)));
    // The first two lines are whole and in order, so together they are a prefix of the text.
    EXPECT_TRUE(kLongKorean.startsWith(three[0] + three[1]));
    for (const QString& line : three)
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), 200);

    // Lower than two line spacings: one elided line.
    label.resize(200, 2 * spacing - 1);
    const QStringList one = label.visibleLines();
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].endsWith(QChar(0x2026)));

    // Room enough: every line whole, nothing elided.
    label.setText(QString::fromUtf8("짧은 설명 短い説明"));
    label.resize(400, 3 * spacing);
    const QStringList all = label.visibleLines();
    // Joined without separators, the lines give back the whole text.
    EXPECT_EQ(all.join(QString()), label.text());

    // Something is drawn, and it is the text's colour on the background.
    const QImage image = label.grab().toImage();
    int inked = 0;
    for (int x = 0; x < 200; ++x)
        inked += image.pixelColor(x, metrics.ascent() - 2).lightness() < 128 ? 1 : 0;
    EXPECT_GT(inked, 0);
}

TEST_F(SmallWidgetsTest, TheClippedPictureIsRoundAndANullOneShowsTheParent)
{
    QWidget parent;
    // A red window background, so any pixel the picture does not cover shows red.
    parent.setAutoFillBackground(true);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, Qt::red);
    parent.setPalette(red);
    parent.resize(60, 60);
    auto* picture = new CustomClippedPixmap(&parent);
    picture->setGeometry(0, 0, 60, 60);
    parent.show();

    // With no pixmap set, the centre shows the parent.
    QImage image = parent.grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(30, 30), Qt::red, 5));

    QPixmap blue(120, 60);
    blue.fill(Qt::blue);
    // A 120x60 picture in a 60x60 widget. The pixel at 30,2 lies just inside the top of the
    // circle, so it gets the looser tolerance of 40.
    picture->setPixmap(blue);
    image = parent.grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(30, 30), Qt::blue, 5));
    EXPECT_TRUE(near(image.pixelColor(30, 2), Qt::blue, 40));
    // Outside the ellipse the parent shows.
    EXPECT_TRUE(near(image.pixelColor(1, 1), Qt::red, 5));
    EXPECT_TRUE(near(image.pixelColor(58, 58), Qt::red, 5));
}

TEST_F(SmallWidgetsTest, TheDimOverlayFillsWithItsColour)
{
    QWidget window;
    window.resize(40, 40);
    // Black at alpha 153 of 255, about 60 per cent.
    auto* dim = new DimEffect(QColor(0, 0, 0, 153), &window);
    dim->setGeometry(0, 0, 40, 40);
    EXPECT_TRUE(dim->autoFillBackground());
    // The colour is set in both the active and the inactive group, so the shade stays when the
    // window loses focus.
    EXPECT_EQ(dim->palette().color(QPalette::Active, QPalette::Window), QColor(0, 0, 0, 153));
    EXPECT_EQ(dim->palette().color(QPalette::Inactive, QPalette::Window), QColor(0, 0, 0, 153));
    window.show();
    const QColor shaded = window.grab().toImage().pixelColor(20, 20);
    // Painted over the window, the overlay must come out darker than the window's own background.
    EXPECT_LT(shaded.lightness(), window.palette().color(QPalette::Window).lightness());
}
