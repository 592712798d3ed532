#pragma once

#include <QObject>

#include <functional>

// Asks the file system about a user's files and folders on a thread of its
// own. A drive that stops answering (a stalled USB stick, a network share
// whose server went away, a FUSE daemon that hangs) then holds that thread,
// never the caller's: the caller waits for the answer a short moment, and
// takes it later through its event loop when the drive is slower than that.
// A thread that never gets its answer is left behind; the process ends it.
class PathProbe : public QObject
{
    Q_OBJECT

public:
    using Question = std::function<bool()>;
    using Answer = std::function<void(bool)>;

    // Runs question aside and hands its result to answer on the context's
    // thread: before this returns when it came within the wait (see
    // AppDelays::DriveAnswerWait), else from the event loop once it comes.
    // Never after context is gone. The question must own what it reads.
    static void ask(Question question, QObject* context, Answer answer);

signals:
    // From the asking thread, to the context's event loop.
    void answered(bool result);

private:
    PathProbe() = default;
};
