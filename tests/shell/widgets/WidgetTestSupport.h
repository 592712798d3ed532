#pragma once

#include "MainWindowLink.h"
#include "MessagePresenter.h"

#include <platform/Launcher.h>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Helpers for the tests of widgets and views: the compiled-in resources, a
// presenter that answers the message dialog, a launcher that records what
// would have been opened, and small picture fixtures.
namespace WidgetTest {

// Registers the program's pictures and catalogues under ":/resource/".
void loadResources();

// A real left click in the middle of a shown widget, with the pointer moved
// there first: the program's buttons check that it is still over them.
void click(QWidget* widget);

// Answers the common message dialog in place of the user and remembers what
// was asked. Without a queued answer a question is answered "No" and a notice
// is closed.
class MessageRecorder : public MessagePresenter
{
public:
    enum Answer
    {
        Yes,
        No,
        Close,
        Return,
        Escape,
    };
    struct Message
    {
        QString text;
        int type = 0;
        bool accepted = false;
        // The window the dialog opened over; null for none.
        QPointer<QWidget> parent;
    };

    void present(CustomPopUpWidget& dialog) override;

    QList<Answer> answers;
    QList<Message> messages;
};

// Installs a MessageRecorder for its own lifetime.
class ScopedMessages
{
public:
    ScopedMessages();
    ~ScopedMessages();
    MessageRecorder& recorder() { return *m_recorder; }

private:
    MessageRecorder* m_recorder;
};

// Records the URLs the program asks the desktop to open and the programs it
// starts (each as its path followed by its arguments); the starts fail while
// startsFail is set.
class RecordingLauncher : public Platform::Launcher
{
public:
    RecordingLauncher(QList<QUrl>* opened, QList<QStringList>* started, const bool* startsFail)
        : m_opened(opened), m_started(started), m_startsFail(startsFail)
    {
    }
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

private:
    QList<QUrl>* m_opened;
    QList<QStringList>* m_started;
    const bool* m_startsFail;
};

// Installs a RecordingLauncher for its own lifetime.
class ScopedLauncher
{
public:
    ScopedLauncher();
    ~ScopedLauncher();
    const QList<QUrl>& opened() const { return m_opened; }
    const QList<QStringList>& started() const { return m_started; }
    // From now on every program fails to start, as one that is missing.
    void failStarts() { m_startsFail = true; }

private:
    QList<QUrl> m_opened;
    QList<QStringList> m_started;
    bool m_startsFail = false;
};

// The main window as far as closing the program goes: counts the requests.
class ClosingWindow : public MainWindowLink
{
public:
    QWidget* window() override { return nullptr; }
    void showAndActivate() override {}
    void stopAllAndClose() override { ++closes; }
    int closes = 0;
};

// A picture of the given size whose left half is one colour and right half
// another, so a turn of the picture shows in where each colour ends up.
QImage twoColourImage(int width, int height, const QColor& left, const QColor& right);

// JPEG bytes of the image with an EXIF block that states the orientation
// (1 upright, 6 turned a quarter clockwise for display, 8 a quarter
// anticlockwise, 3 upside down).
QByteArray jpegWithOrientation(const QImage& image, int orientation);

// Writes bytes to a file; fails the case when it cannot.
void writeBytes(const QString& path, const QByteArray& bytes);

// Whether the colour is within tolerance of the expected one in each channel.
bool near(const QColor& actual, const QColor& expected, int tolerance = 40);

// Deletes every singleton of the widgets and the text helpers that a case
// may have created.
void deleteSingletons();
// QCoreApplication::quit() while no loop runs (the program's close path, in a
// case) makes every later exec() of the process return at once, dialogs'
// included; a loop that starts and ends clears that.
void clearQuitRequest();

// A case with the resources loaded that deletes the singletons it touched.
class WidgetCase : public ::testing::Test
{
protected:
    void SetUp() override { loadResources(); }
    void TearDown() override { deleteSingletons(); }
};

} // namespace WidgetTest
