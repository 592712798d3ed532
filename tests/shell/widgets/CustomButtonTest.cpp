/*
 * Exercises CustomButton by painting one-colour state pictures and reading the rendered widget's
 * centre pixel to see which state is drawn. StatePictures writes the four pictures into a
 * temporary folder, and centre grabs the widget. enter and release drive hover and mouse release,
 * with release moving the real cursor first. ShowsItsRowWhilePainting and ScopedMessageLog serve
 * one case: a button shown from inside its parent's paint while Qt's warnings are captured. The
 * other cases check sizing from pictures and text pixmaps, click rules, the hand cursor and
 * wrapping in a layout.
 */
#include "CustomButton.h"
#include "CustomFont.h"
#include "QtWaits.h"
#include "TestEnvironment.h"
#include "TextPixmapMaker.h"
#include "WidgetTestSupport.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

using WidgetTest::near;

namespace {

// Four one-colour pictures, one per state, so a grab shows which is painted.
class StatePictures
{
public:
    // Writes the four pictures into a folder made for this instance. All are 40x20, which later
    // cases take as the button's size; for example, a release at x = 40 falls just outside.
    StatePictures()
        : m_folder(QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir("btn")))
    {
        save(normal(), Qt::red);
        save(hover(), Qt::green);
        save(disabled(), Qt::blue);
        save(pressed(), Qt::yellow);
    }
    QString normal() const { return m_folder + "/normal.png"; }
    QString hover() const { return m_folder + "/hover.png"; }
    QString disabled() const { return m_folder + "/disabled.png"; }
    QString pressed() const { return m_folder + "/pressed.png"; }

private:
    // Format_RGB32 is fully opaque, so what the button paints is the fill colour with none of the
    // background showing through.
    static void save(const QString& path, Qt::GlobalColor colour)
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path));
    }
    QString m_folder;
};

// Renders the widget with grab() and reads its middle pixel; for a 40x20 button that is (20, 10),
// well inside any state picture.
QColor centre(QWidget& widget)
{
    return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
}

// Sends a synthetic Enter event straight to the widget, so hover can be checked without moving the
// real cursor or waiting for the window system.
void enter(QWidget& widget)
{
    QEvent event(QEvent::Enter);
    QCoreApplication::sendEvent(&widget, &event);
}

// The release is judged by where the cursor is when it happens.
void release(QWidget& widget, Qt::MouseButton button, const QPoint& at)
{
    // QTest::mouseRelease only sends the event and does not move the system cursor, so the cursor
    // is first placed at the same local point, mapped to global coordinates.
    QCursor::setPos(widget.mapToGlobal(at));
    QTest::mouseRelease(&widget, button, Qt::NoModifier, at);
}

// A list that places its rows while it paints, as the views' lists do when a
// layout is still pending: a row's button is shown from inside the paint.
class ShowsItsRowWhilePainting : public QWidget
{
public:
    QWidget* row = nullptr;

protected:
    // Shows the row only while it is still hidden, so the show happens inside the first paint
    // after row is set and later repaints do nothing.
    void paintEvent(QPaintEvent*) override
    {
        if (row && row->isHidden())
            row->show();
    }
};

// Global because qInstallMessageHandler takes a bare function pointer that cannot capture; while
// it is null, recordMessage drops every message.
QStringList* s_messages = nullptr;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (s_messages)
        s_messages->append(text);
}

// Collects what Qt says while it lives.
class ScopedMessageLog
{
public:
    // Keeps the previous handler so the destructor can restore it; only one log may be active at a
    // time, since an inner one leaves s_messages null when it ends.
    ScopedMessageLog() : m_previous(qInstallMessageHandler(recordMessage)) { s_messages = &lines; }
    ~ScopedMessageLog()
    {
        // Cleared before the old handler comes back, so no message is appended to lines after this
        // object is gone.
        s_messages = nullptr;
        qInstallMessageHandler(m_previous);
    }
    QStringList lines;

private:
    QtMessageHandler m_previous;
};

} // namespace

using CustomButtonTest = WidgetTest::WidgetCase;

TEST_F(CustomButtonTest, AButtonAppearingUnderThePointerDuringAPaintShowsItsHoverAfterwards)
{
    StatePictures pictures;
    ShowsItsRowWhilePainting list;
    // The 40x20 button at (50, 40) spans x 50-89 and y 40-59 of the list, so the pointer point
    // (60, 50) used below lies inside it.
    list.resize(200, 100);
    CustomButton* button = new CustomButton(pictures.normal(), pictures.hover(), &list);
    button->move(50, 40);
    button->hide();
    list.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&list));
    // The pointer comes from elsewhere to rest where the button is about to appear.
    QCursor::setPos(list.mapToGlobal(QPoint(-100, -100)));
    // Waiting for underMouse to turn false and then true makes the later entry one the window
    // system has really seen, not one assumed from a cursor that never moved.
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return !list.underMouse(); }));
    QCursor::setPos(list.mapToGlobal(QPoint(60, 50)));
    ASSERT_TRUE(ParceloraTest::qWaitFor([&] { return list.underMouse(); }));

    // Started just before the paint, so only warnings raised while the button is shown from inside
    // paintEvent are collected.
    ScopedMessageLog log;
    list.row = button;
    // repaint() paints synchronously, so paintEvent runs and shows the button before the next
    // line; update() would only schedule the paint.
    list.repaint();
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(" | ").toStdString();
    // Green is the hover picture, so the painted state must agree with isHovered, not just the
    // flag.
    EXPECT_TRUE(near(centre(*button), Qt::green, 5));
}

TEST_F(CustomButtonTest, PictureButtonsTakeTheSizeOfTheirNormalPicture)
{
    // The expected 20x20 is the size of this resource picture, because a pixmap-mode button takes
    // the size of its normal picture.
    CustomButton close(":resource/common/close_x.png", ":resource/common/close_x_pressed.png",
                       nullptr);
    EXPECT_TRUE(close.isPixmapMode());
    EXPECT_EQ(close.size(), QSize(20, 20));
    CustomButton plain(QStringLiteral("OK"), nullptr);
    EXPECT_FALSE(plain.isPixmapMode());
    EXPECT_EQ(plain.text(), QStringLiteral("OK"));
}

TEST_F(CustomButtonTest, ClickedOnlyWhenTheLeftButtonIsReleasedOverIt)
{
    struct Case
    {
        const char* name;
        Qt::MouseButton button;
        QPoint releaseAt;
        int clicks;
    };
    // The press is always at (20, 10), inside the 40x20 button; only the release point and the
    // mouse button vary. x = 40 is outside because the widget's columns run from 0 to 39.
    const Case cases[] = {
        {"left over it", Qt::LeftButton, QPoint(20, 10), 1},
        {"left after dragging out", Qt::LeftButton, QPoint(60, 10), 0},
        {"left just outside", Qt::LeftButton, QPoint(40, 10), 0},
        {"right over it", Qt::RightButton, QPoint(20, 10), 0},
    };
    StatePictures pictures;
    for (const Case& c : cases) {
        // Each case runs in both modes. The stylesheet is what turns pixmap mode off, as
        // TextPicturesAloneSizeAndPaintTheButton confirms.
        for (bool pixmapMode : {true, false}) {
            CustomButton button(pictures.normal(), pictures.hover(), nullptr);
            if (!pixmapMode)
                button.setStyleSheet(QStringLiteral("QPushButton { background: white; }"));
            button.show();
            QSignalSpy clicked(&button, SIGNAL(clicked()));
            QTest::mousePress(&button, c.button, Qt::NoModifier, QPoint(20, 10));
            // The pressed look must appear on a press with either button and be cleared by the
            // release whether or not a click results.
            EXPECT_TRUE(button.isPressedLook()) << c.name;
            release(button, c.button, c.releaseAt);
            EXPECT_FALSE(button.isPressedLook()) << c.name;
            EXPECT_EQ(clicked.count(), c.clicks) << c.name << " pixmap mode " << pixmapMode;
        }
    }
}

TEST_F(CustomButtonTest, EachStatePaintsItsOwnPicture)
{
    StatePictures pictures;
    CustomButton button(pictures.normal(), pictures.hover(), pictures.disabled(),
                        pictures.pressed(), nullptr);
    button.show();
    // Red, green, yellow and blue are the normal, hover, pressed and disabled pictures; each step
    // changes one input and checks the painted centre.
    EXPECT_TRUE(near(centre(button), Qt::red, 5));
    enter(button);
    EXPECT_TRUE(button.isHovered());
    EXPECT_TRUE(near(centre(button), Qt::green, 5));
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(near(centre(button), Qt::yellow, 5));
    release(button, Qt::RightButton, QPoint(5, 5));
    // Disabled wins even under the mouse.
    button.setEnabled(false);
    // isHovered stays true after disabling, which is what makes the blue check meaningful.
    EXPECT_TRUE(button.isHovered());
    EXPECT_TRUE(near(centre(button), Qt::blue, 5));
}

TEST_F(CustomButtonTest, TheShortConstructorsReuseHoverForPressedAndNormalForDisabled)
{
    StatePictures pictures;
    // With two pictures, the disabled state falls back to the normal picture (red) and the pressed
    // state to the hover picture (green).
    CustomButton two(pictures.normal(), pictures.hover(), nullptr);
    two.show();
    two.setEnabled(false);
    EXPECT_TRUE(near(centre(two), Qt::red, 5));
    two.setEnabled(true);
    QTest::mousePress(&two, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(near(centre(two), Qt::green, 5));

    // The three-picture form supplies a disabled picture but still no pressed one, so a press
    // paints hover.
    CustomButton three(pictures.normal(), pictures.hover(), pictures.disabled(), nullptr);
    three.show();
    QTest::mousePress(&three, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(near(centre(three), Qt::green, 5));
}

TEST_F(CustomButtonTest, TextPicturesAloneSizeAndPaintTheButton)
{
    // The same text is rendered once by the button and once directly through the TextPixmapMaker
    // singleton; the two sizes must match, so the button adds no padding of its own.
    const QFont font = CustomFont(12.0).font();
    const QColor accent(255, 93, 72);
    CustomButton button(static_cast<QWidget*>(nullptr));
    button.setTextPixmaps(QStringLiteral("전송 SEND"), font, accent, Qt::black, Qt::AlignCenter, 0);
    const QPixmap text =
        TextPixmapMaker::instance()->makePixmap(QStringLiteral("전송 SEND"), font, accent);
    EXPECT_TRUE(button.isPixmapMode());
    EXPECT_EQ(button.size(), text.size());

    button.show();
    const QImage image = button.grab().toImage();
    // Counts pixels within 30 of the accent colour. Antialiased glyph edges blend into the
    // background, so only a nonzero count is required.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += near(image.pixelColor(x, y), accent, 30) ? 1 : 0;
    }
    EXPECT_GT(inked, 0);

    // A stylesheet alone turns pixmap mode off.
    button.setStyleSheet(QStringLiteral("QPushButton { color: black; }"));
    EXPECT_FALSE(button.isPixmapMode());
}

TEST_F(CustomButtonTest, TextBesideThePictureSizesByTheSpacing)
{
    StatePictures pictures;
    const QFont font = CustomFont(10.0).font();
    const QPixmap text =
        TextPixmapMaker::instance()->makePixmap(QStringLiteral("Settings"), font, Qt::black);
    struct Case
    {
        int alignment;
        int spacing;
        QSize size;
    };
    // Expected sizes built from the 40x20 picture and the text pixmap. AlignRight adds the spacing
    // and the text width, AlignBottom stacks the heights with the spacing between, and AlignCenter
    // overlays them. Zero or negative spacing keeps the picture's width, and AlignLeft gives an
    // empty size. For example, a 50x14 text pixmap with AlignRight and spacing 10 expects 100x20.
    const Case cases[] = {
        {Qt::AlignRight, 10, QSize(40 + 10 + text.width(), qMax(20, text.height()))},
        {Qt::AlignRight, 0, QSize(40, qMax(20, text.height()))},
        {Qt::AlignRight, -135, QSize(40, qMax(20, text.height()))},
        {Qt::AlignBottom, 4, QSize(qMax(40, text.width()), 20 + 4 + text.height())},
        {Qt::AlignCenter, 7, QSize(qMax(40, text.width()), qMax(20, text.height()))},
        {Qt::AlignLeft, 3, QSize(0, 0)},
    };
    for (const Case& c : cases) {
        CustomButton button(pictures.normal(), pictures.hover(), nullptr);
        button.setTextPixmaps(QStringLiteral("Settings"), font, Qt::black, Qt::gray, c.alignment,
                              c.spacing);
        EXPECT_EQ(button.size(), c.size) << c.alignment << " " << c.spacing;
    }
}

TEST_F(CustomButtonTest, TheHandCursorFollowsTheMouseWhenAsked)
{
    // setHandCursor only arms the behaviour: the shape becomes a pointing hand on Enter and
    // returns to the arrow on Leave, both sent synthetically.
    CustomButton button(QStringLiteral("Go"), nullptr);
    button.setHandCursor(true);
    button.show();
    enter(button);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CustomButtonTest, WrappingPutsTheButtonInAnAlignedBox)
{
    QWidget parent;
    auto* outer = new QHBoxLayout(&parent);
    auto* button = new CustomButton(QStringLiteral("Delete"), &parent);
    // The alignment is expected on the returned box itself, not on the button's layout item, whose
    // alignment stays empty; the button is the box's only item.
    QLayout* box = button->wrapInHBoxLayout(Qt::AlignLeft);
    outer->addLayout(box);
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemAt(0)->widget(), button);
    EXPECT_EQ(box->alignment(), Qt::AlignLeft);
    EXPECT_EQ(box->itemAt(0)->alignment(), Qt::Alignment());
}
