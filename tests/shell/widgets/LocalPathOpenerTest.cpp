#include "LocalPathOpener.h"
#include "FatDrive.h"
#include "QtWaits.h"
#include "TestEnvironment.h"
#include "WidgetTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <filesystem>

namespace {

// The threads of this process, those still asking a drive included.
int threadCount()
{
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

class LocalPathOpenerTest : public WidgetTest::WidgetCase
{
protected:
    WidgetTest::ScopedLauncher launcher;
    WidgetTest::ScopedMessages messages;
};

// Open Folder clicked again and again while the folder's drive does not
// answer: once it answers, the folder opens once.
TEST_F(LocalPathOpenerTest, ClicksWhileTheDriveDoesNotAnswerOpenTheFolderOnce)
{
    ParceloraTest::FatDrive drive(ParceloraTest::TestEnvironment::makeTempDir("drive"));
    if (!drive.problem().empty())
        GTEST_SKIP() << drive.problem();
    const QString folder = QString::fromStdString(drive.path()) + "/inbox";
    ASSERT_TRUE(QDir().mkpath(folder));
    QObject asker;
    const int threads = threadCount();

    drive.stall();
    for (int click = 0; click < 3; ++click)
        LocalPathOpener::open(folder, LocalPathOpener::Folder, &asker, "Folder Is Gone");
    EXPECT_TRUE(launcher.opened().isEmpty());
    drive.resume();
    // Every look has handed its answer to the event loop, which takes them.
    ASSERT_TRUE(ParceloraTest::qWaitFor(
        [&] { return !launcher.opened().isEmpty() && threadCount() <= threads; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(launcher.opened(), QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(messages.recorder().messages.isEmpty());

    // That look over, a click opens the folder again.
    LocalPathOpener::open(folder, LocalPathOpener::Folder, &asker, "Folder Is Gone");
    EXPECT_EQ(launcher.opened().size(), 2);
}

} // namespace
