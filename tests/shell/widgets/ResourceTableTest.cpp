/*
 * Checks the compiled-in resources against the sources. The first case scans every .cpp and .h
 * under the app directory for quoted resource paths. Each path must open under both spellings and
 * be non-empty; unless it is a .qm catalogue, it must also decode to a picture that is not blank,
 * and an animated GIF must hold several frames. The second case compares the header sizes of a
 * fixed set of pictures with the sizes the views lay out by. Both cases register the resources
 * first, since the paths resolve only after that.
 */
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

// Every resource path written in the program's sources names a picture (or a
// catalogue) that the build compiled in, and it is not empty.
TEST(ResourceTable, EveryResourcePathInTheSourcesLoads)
{
    WidgetTest::loadResources();
    const QString root = QString::fromStdString(ParceloraTest::TestEnvironment::sourceDir());
    // Matches a whole quoted literal and captures what follows "resource/", with or without the
    // slash after the colon: for :/resource/common/checkbox_on.png in quotes the capture is
    // common/checkbox_on.png.
    const QRegularExpression literal(QStringLiteral("\":/?resource/([^\"]+)\""));
    // A set, so a path written in many sources is checked once.
    QSet<QString> paths;
    QDirIterator files(root + "/app", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = literal.globalMatch(text);
        while (matches.hasNext()) {
            const QString path = matches.next().captured(1);
            // Folders and paths completed at run time are not files.
            if (path.endsWith('/') || path.contains('%'))
                continue;
            paths.insert(path);
        }
    }
    // A floor on the count, so a wrong root or a pattern that stops matching fails here instead of
    // passing with nothing checked.
    ASSERT_GE(paths.size(), 30) << "the scan found too few paths";

    for (const QString& path : paths) {
        // Both spellings name the same file.
        for (const QString& spelling : {":/resource/" + path, ":resource/" + path}) {
            SCOPED_TRACE(spelling.toStdString());
            QFile file(spelling);
            ASSERT_TRUE(file.exists());
            EXPECT_GT(file.size(), 0);
            // Catalogues are not pictures, so only their existence and size are checked.
            if (path.endsWith(".qm"))
                continue;
            QImageReader reader(spelling);
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
            EXPECT_FALSE(image.size().isEmpty());
            // Not a blank picture.
            bool inked = false;
            // Stops at the first inked pixel. A pixel counts only when it is not fully transparent
            // and differs from the top-left one, so a single-colour or wholly transparent picture
            // fails.
            for (int y = 0; y < image.height() && !inked; ++y) {
                for (int x = 0; x < image.width() && !inked; ++x)
                    inked = qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != image.pixel(0, 0);
            }
            EXPECT_TRUE(inked);
            // A fresh reader, since the first one has already read a frame; an animation needs
            // more than one frame.
            if (path.endsWith(".gif")) {
                QImageReader frames(spelling);
                EXPECT_GT(frames.imageCount(), 1);
            }
        }
    }
}

// The sizes that the lists and menus lay out by.
TEST(ResourceTable, PicturesHaveTheSizesTheViewsExpect)
{
    WidgetTest::loadResources();
    const struct
    {
        const char* path;
        QSize size;
    } cases[] = {
        {":/resource/filethumb/icon_text.png", QSize(48, 48)},
        {":/resource/filethumb/icon_big_folder.png", QSize(60, 60)},
        {":/resource/device/android.png", QSize(50, 50)},
        {":/resource/device/24hrs.png", QSize(50, 50)},
        {":/resource/contextdevice/web.png", QSize(16, 16)},
        {":/resource/common/pl_logo_pop.png", QSize(121, 26)},
        {":/resource/common/loading_96.gif", QSize(96, 96)},
        {":/resource/common/loading_03.gif", QSize(60, 60)},
        {":/resource/room/progress_bar.gif", QSize(299, 3)},
        {":/resource/common/checkbox_on.png", QSize(16, 16)},
        {":/resource/common/checkbox_off.png", QSize(16, 16)},
    };
    // QImageReader::size reads the size from the header without decoding the picture, and a path
    // that cannot be read gives an invalid size, which fails the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(QImageReader(QLatin1String(c.path)).size(), c.size) << c.path;
}
