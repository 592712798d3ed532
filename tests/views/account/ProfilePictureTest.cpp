/*
 * Checks how the signed-in user's picture is stored, chosen and shown. ThumbWriter keeps pictures
 * as PNG files in a folder that only the owner may read, and refuses ids that are not plain file
 * names. AnsweringChooser stands in for the file dialog, so ProfileThumbWidget::cameraPushed reads
 * a file the test wrote itself. applyChange then writes the square crop under "self" and sends it
 * to the service. UserInfoWidget shows the crop clipped to a circle, and shows the profile name as
 * literal text, shortened with an ellipsis. TearDown removes the chooser and deletes the
 * singletons, so each case starts with none.
 */
#include "AccountDialogFixture.h"
#include "CustomClippedPixmap.h"
#include "GlobalConfig.h"
#include "ImageFileChooser.h"
#include "LogoutWidget.h"
#include "ProfileThumbWidget.h"
#include "TestEnvironment.h"
#include "ThumbWriter.h"
#include "UserInfoWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// Profile pictures: stored as PNG in the "thumb" folder, picked through the
// chooser, uploaded to the double and shown round in the header.

namespace {

using namespace AccountTest;
using BridgeTest::OwnId;

// Gives back one fixed path whatever the caller asks for; an empty string plays a user who closed
// the dialog without choosing.
class AnsweringChooser : public ImageFileChooser
{
public:
    explicit AnsweringChooser(QString answer) : m_answer(std::move(answer)) {}
    QString choose(QWidget*, const QString&, const QString&, const QString&,
                   const QString&) override
    {
        return m_answer;
    }

private:
    QString m_answer;
};

class ProfilePictureTest : public AccountDialogFixture
{
public:
    void TearDown() override
    {
        // Uninstalling before the singletons go keeps a later case from reading a file that
        // belonged to this one.
        ImageFileChooser::install(nullptr);
        UserInfoWidget::deleteInstance();
        ThumbWriter::deleteInstance();
        AccountDialogFixture::TearDown();
    }

    // Writes the raw bytes under the fixture's "pictures" folder and returns the full path, ready
    // to hand to AnsweringChooser.
    QString fileOf(const QString& name, const QByteArray& bytes)
    {
        const QString path = QString::fromStdString(makeFolder("pictures")) + "/" + name;
        WidgetTest::writeBytes(path, bytes);
        return path;
    }
};

TEST_F(ProfilePictureTest, PicturesAreOwnerOnlyPngFilesInTheirFolder)
{
    // A 40x20 picture proves the writer stores any size as given; only the thumb widget crops to a
    // square.
    ThumbWriter* writer = ThumbWriter::instance();
    QPixmap picture(40, 20);
    picture.fill(Qt::red);
    writer->write("self", picture);

    QFile file(writer->folder() + "/self");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PNG file always begins with the byte 0x89 followed by "PNG", so the stored file is PNG
    // whatever id it carries.
    EXPECT_TRUE(file.read(4) == QByteArray("\x89PNG", 4));
    // Neither group nor others may read or write the stored file.
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    // The folder must not be listable or enterable by group or others either.
    EXPECT_EQ(QFileInfo(writer->folder()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              0);
    EXPECT_EQ(writer->read("self").size(), QSize(40, 20));
    // An id with no stored file reads as a null pixmap, not as an error.
    EXPECT_TRUE(writer->read("nobody").isNull());

    // Ids that are no plain file name store and read nothing.
    for (const char* id : {"", ".", "..", "../escape", "a/b", "..\\x", "/tmp/abs"}) {
        SCOPED_TRACE(id);
        writer->write(id, picture);
        EXPECT_TRUE(writer->filePath(id).isEmpty());
        EXPECT_TRUE(writer->read(id).isNull());
    }
    // The "../escape" case must not have created a file one level above the folder.
    EXPECT_FALSE(QFile::exists(writer->folder() + "/../escape"));
    // The folder holds only "self", so neither "" nor "." left a stray file behind.
    EXPECT_EQ(QDir(writer->folder()).entryList(QDir::Files), QStringList{"self"});
}

TEST_F(ProfilePictureTest, AChosenPictureIsStoredUploadedAndShownRound)
{
    // A 600x300 image in two colours; the crop and the round clip are checked against these
    // colours.
    const QImage photo = WidgetTest::twoColourImage(600, 300, Qt::blue, Qt::green);
    ImageFileChooser::install(std::make_unique<AnsweringChooser>(
        fileOf("photo.jpg", WidgetTest::jpegWithOrientation(photo, 1))));

    UserInfoWidget* header = UserInfoWidget::instance();
    ProfileThumbWidget thumb(nullptr);
    QSignalSpy changed(&thumb, &ProfileThumbWidget::changed);
    // Asks the installed chooser, loads the JPEG it names and emits changed once; with a 600x300
    // photo the middle square is 300 wide, taken from x 150 to 450.
    thumb.cameraPushed();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(thumb.isChanged());
    // The middle square of the photo.
    EXPECT_EQ(thumb.thumb().size(), QSize(300, 300));

    // Applying writes the crop under "self" and clears the pending flag; the upload is checked
    // next by polling the service until the own id appears in its picture list.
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
    // Sampled two pixels left of the centre, this point lies inside the circle, so it must be one
    // of the photo's two colours.
    const QColor middle = shown.pixelColor(shown.width() / 2 - 2, shown.height() / 2);
    const QColor corner = shown.pixelColor(0, 0);
    EXPECT_TRUE(WidgetTest::near(middle, Qt::blue) || WidgetTest::near(middle, Qt::green))
        << middle.name().toStdString();
    // The top-left corner lies outside the circle, so it must show neither photo colour.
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
    // Only one "Unsupported File Type" message is raised, and the widget keeps no picture and no
    // pending change.
    ASSERT_EQ(messages.recorder().messages.size(), 1);
    EXPECT_EQ(messages.recorder().messages.at(0).text, "Unsupported File Type");
    EXPECT_FALSE(thumb.isChanged());
    EXPECT_TRUE(thumb.thumb().isNull());

    // Nothing chosen: nothing asked.
    ImageFileChooser::install(std::make_unique<AnsweringChooser>(QString()));
    // With an empty answer no file is read, so no second message appears.
    thumb.cameraPushed();
    EXPECT_EQ(messages.recorder().messages.size(), 1);
}

TEST_F(ProfilePictureTest, HeaderShowsTheNameAsPlainTextCutShort)
{
    // The name holds markup, and the header must show it as the literal string.
    GlobalConfig::instance()->setProfile("<b>Ann</b>");
    UserInfoWidget* header = UserInfoWidget::instance();
    EXPECT_EQ(header->shownName(), "<b>Ann</b>");
    // With no picture stored, the header still has a pixmap to show.
    EXPECT_FALSE(header->shownPixmap().isNull());

    const QString longName(60, QLatin1Char('W'));
    GlobalConfig::instance()->setProfile(longName);
    // The header already exists, so it reads the new name only when updateInfo is called.
    header->updateInfo();
    EXPECT_EQ(header->profileName(), longName);
    // The full 60-character name is kept, while the shown text is cut and ends in U+2026, the
    // ellipsis.
    EXPECT_TRUE(header->shownName().endsWith(QChar(0x2026)));

    // A click opens the account menu, a second one replaces it.
    header->resize(180, 40);
    // The header is sized and shown so that the simulated clicks reach a visible widget.
    header->show();
    QTest::mouseClick(header, Qt::LeftButton);
    QPointer<LogoutWidget> first = header->menu();
    ASSERT_FALSE(first.isNull());
    QTest::mouseClick(header, Qt::LeftButton);
    // The QPointer turns null because the second click destroyed the first menu, and a new menu is
    // in its place.
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(header->menu() == nullptr);
}

} // namespace
