/*
 * Implements the widget-test helpers: resource registration, a centred real click, the message
 * recorder that answers dialogs, the recording launcher, the picture fixtures and the cleanup of
 * singletons and of a pending quit. Each Scoped class installs its fake into MessagePresenter or
 * Platform::Launcher when it is constructed and installs null when it is destroyed. A case's fake
 * therefore serves only while its owner lives.
 */
#include "WidgetTestSupport.h"

#include "CustomPopUpWidget.h"
#include "DeviceIconProvider.h"
#include "FileThumbProvider.h"
#include "ListShortcutManager.h"
#include "SizeConvertor.h"
#include "TextPixmapMaker.h"
#include "TimeFormatProvider.h"
#include "WindowMenuCreator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Q_INIT_RESOURCE is called from a function outside any namespace, as the macro needs.
static void initResources()
{
    Q_INIT_RESOURCE(parcelora_resources);
}

namespace WidgetTest {

void loadResources()
{
    // The static flag registers the resources once per process, however many cases call this.
    static bool loaded = false;
    if (!loaded) {
        initResources();
        loaded = true;
    }
}

void click(QWidget* widget)
{
    // An ASSERT in a void function returns on failure, so a null or hidden widget is never
    // clicked.
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    const QPoint centre = widget->rect().center();
    QCursor::setPos(widget->mapToGlobal(centre));
    QTest::mouseClick(widget, Qt::LeftButton, {}, centre);
}

void MessageRecorder::present(CustomPopUpWidget& dialog)
{
    // The default depends on the dialog type. Queued answers are used front first, and once they
    // are spent the default applies again.
    Answer answer = dialog.type() == CustomPopUpWidget::Question ? No : Close;
    if (!answers.isEmpty())
        answer = answers.takeFirst();
    switch (answer) {
    case Yes:
        dialog.yesPushed();
        break;
    case No:
        dialog.noPushed();
        break;
    case Close:
        dialog.closePushed();
        break;
    case Return:
        QTest::keyClick(&dialog, Qt::Key_Return);
        break;
    case Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    }
    // Recorded after answering, so accepted reflects the answer given.
    messages.append({dialog.text(), dialog.type(), dialog.isAccepted(), dialog.parentWidget()});
}

ScopedMessages::ScopedMessages()
{
    auto recorder = std::make_unique<MessageRecorder>();
    // The pointer is taken before the move empties the unique_ptr.
    m_recorder = recorder.get();
    MessagePresenter::install(std::move(recorder));
}

ScopedMessages::~ScopedMessages()
{
    MessagePresenter::install(nullptr);
}

bool RecordingLauncher::openUrl(const QUrl& url)
{
    // The URL is recorded and reported as opened, and nothing is launched.
    m_opened->append(url);
    return true;
}

bool RecordingLauncher::startProgram(const QString& program, const QStringList& arguments)
{
    // Recorded even when the start fails. The flag is read through a pointer, so failStarts called
    // after installation takes effect.
    m_started->append(QStringList{program} + arguments);
    return !*m_startsFail;
}

ScopedLauncher::ScopedLauncher()
{
    // The launcher points at this object's members, and the destructor body uninstalls it before
    // those members are destroyed.
    Platform::Launcher::install(
        std::make_unique<RecordingLauncher>(&m_opened, &m_started, &m_startsFail));
}

ScopedLauncher::~ScopedLauncher()
{
    Platform::Launcher::install(nullptr);
}

QImage twoColourImage(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // For an odd width the right part gets the extra column: width 5 gives 2 columns on the left
    // and 3 on the right.
    painter.fillRect(0, 0, width / 2, height, left);
    painter.fillRect(width / 2, 0, width - width / 2, height, right);
    painter.end();
    return image;
}

namespace {

void putShort(QByteArray& out, int value)
{
    // Two bytes, high byte first, keeping only the low 16 bits: 0x0112 becomes 0x01, 0x12.
    out.append(char((value >> 8) & 0xff));
    out.append(char(value & 0xff));
}

} // namespace

QByteArray jpegWithOrientation(const QImage& image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Encoded at quality 95; the bytes start with the JPEG start-of-image marker that the splice
    // below keeps in front.
    EXPECT_TRUE(image.save(&buffer, "JPEG", 95));

    // A big-endian TIFF block with one entry: Orientation (0x0112), SHORT, 1.
    QByteArray tiff("MM", 2);
    putShort(tiff, 42);
    tiff.append("\0\0\0\x08", 4); // first directory at offset 8
    putShort(tiff, 1);            // one entry
    putShort(tiff, 0x0112);
    putShort(tiff, 3);
    tiff.append("\0\0\0\x01", 4); // count 1
    putShort(tiff, orientation);
    putShort(tiff, 0);          // value padding
    tiff.append("\0\0\0\0", 4); // no next directory

    QByteArray app1("\xff\xe1", 2);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes: the TIFF block is 26 bytes and the body 32, so the
    // length written is 34.
    putShort(app1, body.size() + 2);
    app1.append(body);
    // Right after the start-of-image marker.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // A short write fails the case as well.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    // Alpha is ignored; with tolerance 40, 255,93,72 is near 230,120,72.
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

void clearQuitRequest()
{
    // The zero timer is queued before exec starts, so the loop runs, handles the exit and returns
    // at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void deleteSingletons()
{
    FileThumbProvider::deleteInstance();
    DeviceIconProvider::deleteInstance();
    ListShortcutManager::deleteInstance();
    WindowMenuCreator::deleteInstance();
    SizeConvertor::deleteInstance();
    TextPixmapMaker::deleteInstance();
    TimeFormatProvider::deleteInstance();
}

} // namespace WidgetTest
