#include "AccountDialogFixture.h"
#include "CustomClippedPixmap.h"
#include "GlobalConfig.h"
#include "ImageFileChooser.h"
#include "LogoutWidget.h"
#include "ProfileThumbRubber.h"
#include "ProfileThumbWidget.h"
#include "SelectProfileThumbWidget.h"
#include "TestEnvironment.h"
#include "ThumbWriter.h"
#include "UserInfoWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>

// Profile pictures: stored as PNG in the "thumb" folder, picked through the
// chooser, uploaded to the double and shown round in the header.

namespace {

using namespace AccountTest;
using BridgeTest::OwnId;

// A drag of the frame with the left button held, by the offset.
void drag(ProfileThumbRubber* frame, const QPoint& offset)
{
    const QPoint start = frame->mapToGlobal(QPoint(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(frame, &press);
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5) + offset, start + offset, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(5, 5) + offset, start + offset,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &release);
}

class ProfilePictureTest : public AccountDialogFixture
{
public:
    void TearDown() override
    {
        ImageFileChooser::install(nullptr);
        UserInfoWidget::deleteInstance();
        ThumbWriter::deleteInstance();
        AccountDialogFixture::TearDown();
    }

    QString fileOf(const QString& name, const QByteArray& bytes)
    {
        const QString path = QString::fromStdString(makeFolder("pictures")) + "/" + name;
        WidgetTest::writeBytes(path, bytes);
        return path;
    }
};

TEST_F(ProfilePictureTest, PicturesAreOwnerOnlyPngFilesInTheirFolder)
{
    ThumbWriter* writer = ThumbWriter::instance();
    QPixmap picture(40, 20);
    picture.fill(Qt::red);
    writer->write("self", picture);

    QFile file(writer->folder() + "/self");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == QByteArray("\x89PNG", 4));
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    EXPECT_EQ(QFileInfo(writer->folder()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              0);
    EXPECT_EQ(writer->read("self").size(), QSize(40, 20));
    EXPECT_TRUE(writer->read("nobody").isNull());

    // Ids that are no plain file name store and read nothing.
    for (const char* id : {"", ".", "..", "../escape", "a/b", "..\\x", "/tmp/abs"}) {
        SCOPED_TRACE(id);
        writer->write(id, picture);
        EXPECT_TRUE(writer->filePath(id).isEmpty());
        EXPECT_TRUE(writer->read(id).isNull());
    }
    EXPECT_FALSE(QFile::exists(writer->folder() + "/../escape"));
    EXPECT_EQ(QDir(writer->folder()).entryList(QDir::Files), QStringList{"self"});
}

TEST_F(ProfilePictureTest, AChosenPictureIsStoredUploadedAndShownRound)
{
    const QImage photo = WidgetTest::twoColourImage(600, 300, Qt::blue, Qt::green);
    ImageFileChooser::install(std::make_unique<AnsweringChooser>(
        fileOf("photo.jpg", WidgetTest::jpegWithOrientation(photo, 1))));

    UserInfoWidget* header = UserInfoWidget::instance();
    ProfileThumbWidget thumb(nullptr);
    QSignalSpy changed(&thumb, &ProfileThumbWidget::changed);
    // Saved at once: the middle square.
    onCropDialog([](SelectProfileThumbWidget* crop) { crop->sendPushed(); });
    thumb.cameraPushed();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(thumb.isChanged());
    // The middle square of the photo.
    EXPECT_EQ(thumb.thumb().size(), QSize(300, 300));

    thumb.applyChange();
    EXPECT_FALSE(thumb.isChanged());
    EXPECT_EQ(ThumbWriter::instance()->read("self").size(), QSize(300, 300));
    ASSERT_TRUE(waitFor([&] { return service->control("GET", "pictures").isMember(OwnId); }));
    EXPECT_GT(service->control("GET", "pictures")[OwnId]["size"].asInt(), 0);

    // The header shows it, clipped to a circle: the corners stay clear.
    EXPECT_EQ(header->shownPixmap().size(), QSize(300, 300));
    auto* round = header->findChild<CustomClippedPixmap*>();
    ASSERT_NE(round, nullptr);
    const QImage shown = round->grab().toImage();
    const QColor middle = shown.pixelColor(shown.width() / 2 - 2, shown.height() / 2);
    const QColor corner = shown.pixelColor(0, 0);
    EXPECT_TRUE(WidgetTest::near(middle, Qt::blue) || WidgetTest::near(middle, Qt::green))
        << middle.name().toStdString();
    EXPECT_FALSE(WidgetTest::near(corner, Qt::blue) || WidgetTest::near(corner, Qt::green))
        << corner.name().toStdString();
}

TEST_F(ProfilePictureTest, AFileThatIsNoImageChangesNothing)
{
    WidgetTest::ScopedMessages messages;
    ImageFileChooser::install(
        std::make_unique<AnsweringChooser>(fileOf("notes.jpg", "not a picture at all")));
    ProfileThumbWidget thumb(nullptr);
    thumb.cameraPushed();
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.at(0).text, "Unsupported File Type");
    EXPECT_FALSE(thumb.isChanged());
    EXPECT_TRUE(thumb.thumb().isNull());

    // Nothing chosen: nothing asked.
    ImageFileChooser::install(std::make_unique<AnsweringChooser>(QString()));
    thumb.cameraPushed();
    EXPECT_EQ(messages.recorder().messages.size(), 1);
}

TEST_F(ProfilePictureTest, TheCropFrameStartsInTheMiddleAndCutsAtTheFilesResolution)
{
    struct Case
    {
        QSize photo;
        QSize label;
        QRect frame;
        QRect crop;
    };
    for (const Case& c :
         {Case{{600, 300}, {300, 150}, {75, 0, 150, 150}, {150, 0, 300, 300}},
          Case{{150, 100}, {300, 200}, {50, 0, 200, 200}, {25, 0, 100, 100}},
          Case{{4000, 3000}, {266, 200}, {33, 0, 200, 200}, {496, 0, 3007, 3000}}}) {
        SCOPED_TRACE(c.photo.width());
        const QImage photo =
            WidgetTest::twoColourImage(c.photo.width(), c.photo.height(), Qt::blue, Qt::green);
        SelectProfileThumbWidget crop(fileOf("photo.png",
                                             [&] {
                                                 QByteArray bytes;
                                                 QBuffer buffer(&bytes);
                                                 buffer.open(QIODevice::WriteOnly);
                                                 photo.save(&buffer, "PNG");
                                                 return bytes;
                                             }()),
                                      nullptr);
        crop.show();
        ASSERT_TRUE(crop.hasPicture());
        EXPECT_EQ(crop.pictureLabel()->size(), c.label);
        EXPECT_EQ(crop.rubber()->geometry(), c.frame);
        EXPECT_EQ(crop.rubber()->sourceRect(), c.crop);
        EXPECT_EQ(crop.croppedPixmap().size(), c.crop.size());
    }
}

TEST_F(ProfilePictureTest, TheFrameStaysInsideThePictureAndNeverGrowsPast200)
{
    const QImage photo = WidgetTest::twoColourImage(600, 300, Qt::blue, Qt::green);
    SelectProfileThumbWidget crop(fileOf("photo.jpg", WidgetTest::jpegWithOrientation(photo, 1)),
                                  nullptr);
    crop.show();
    ProfileThumbRubber* frame = crop.rubber();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->geometry(), QRect(75, 0, 150, 150));
    // A picture to look at, where PARCELORA_SNAPSHOT_DIR points.
    const QString snapshots = qEnvironmentVariable("PARCELORA_SNAPSHOT_DIR");
    if (!snapshots.isEmpty())
        crop.grab().save(snapshots + "/profile_crop.png");

    drag(frame, {-50, 0});
    EXPECT_EQ(frame->pos(), QPoint(25, 0));
    // Past the left edge it stays; the way back moves it at once.
    drag(frame, {-30, 0});
    EXPECT_EQ(frame->pos(), QPoint(25, 0));
    drag(frame, {10, 0});
    EXPECT_EQ(frame->pos(), QPoint(35, 0));
    drag(frame, {0, 5});
    EXPECT_EQ(frame->pos(), QPoint(35, 0));
    EXPECT_EQ(frame->sourceRect(), QRect(70, 0, 300, 300));

    // The grips resize it: smaller it stays square, larger it snaps back.
    frame->resize(100, 120);
    EXPECT_EQ(frame->size(), QSize(100, 100));
    frame->resize(400, 400);
    EXPECT_EQ(frame->size(), QSize(150, 150));
    EXPECT_EQ(crop.findChildren<QSizeGrip*>().size(), 4);
}

TEST_F(ProfilePictureTest, OnlySaveChangesThePicture)
{
    const QImage photo = WidgetTest::twoColourImage(600, 300, Qt::blue, Qt::green);
    ImageFileChooser::install(std::make_unique<AnsweringChooser>(
        fileOf("photo.jpg", WidgetTest::jpegWithOrientation(photo, 1))));
    ProfileThumbWidget thumb(nullptr);
    QSignalSpy changed(&thumb, &ProfileThumbWidget::changed);
    const std::vector<std::pair<const char*, std::function<void(SelectProfileThumbWidget*)>>>
        leaving = {
            {"Cancel", [](SelectProfileThumbWidget* crop) { crop->cancelPushed(); }},
            {"Ctrl+W",
             [](SelectProfileThumbWidget* crop) {
                 QApplication::setActiveWindow(crop);
                 QTest::keyClick(crop, Qt::Key_W, Qt::ControlModifier);
             }},
            {"close", [](SelectProfileThumbWidget* crop) { crop->close(); }},
        };
    for (const auto& [name, leave] : leaving) {
        SCOPED_TRACE(name);
        onCropDialog(leave);
        thumb.cameraPushed();
        EXPECT_FALSE(thumb.isChanged());
        EXPECT_TRUE(thumb.thumb().isNull());
    }
    // Escape keeps the dialog open; a moved frame is what Save keeps.
    onCropDialog([](SelectProfileThumbWidget* crop) {
        QTest::keyClick(crop, Qt::Key_Escape);
        ASSERT_TRUE(crop->isVisible());
        drag(crop->rubber(), {-75, 0});
        crop->sendPushed();
    });
    thumb.cameraPushed();
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(thumb.thumb().size(), QSize(300, 300));
    // The left half of the photo is blue.
    EXPECT_TRUE(WidgetTest::near(thumb.thumb().toImage().pixelColor(150, 150), Qt::blue));
}

TEST_F(ProfilePictureTest, HeaderShowsTheNameAsPlainTextCutShort)
{
    GlobalConfig::instance()->setProfile("<b>Ann</b>");
    UserInfoWidget* header = UserInfoWidget::instance();
    EXPECT_EQ(header->shownName(), "<b>Ann</b>");
    EXPECT_FALSE(header->shownPixmap().isNull());

    const QString longName(60, QLatin1Char('W'));
    GlobalConfig::instance()->setProfile(longName);
    header->updateInfo();
    EXPECT_EQ(header->profileName(), longName);
    EXPECT_TRUE(header->shownName().endsWith(QChar(0x2026)));

    // A click opens the account menu, a second one replaces it.
    header->resize(180, 40);
    header->show();
    QTest::mouseClick(header, Qt::LeftButton);
    QPointer<LogoutWidget> first = header->menu();
    ASSERT_FALSE(first.isNull());
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(header->menu() == nullptr);
}

} // namespace
