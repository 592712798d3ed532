#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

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
    // Never after context is gone. The question must own what it reads, and
    // share nothing with the caller's objects (a QFileInfo fills its cache
    // as it is read): it builds its own.
    static void ask(Question question, QObject* context, Answer answer);

    // The same for an answer of any kind. A QFileInfo made and read by the
    // question carries what the drive said in its cache: the caller reads it
    // from there without asking the drive again.
    template <class Result>
    static void askFor(std::function<Result()> question, QObject* context,
                       std::function<void(Result)> answer)
    {
        auto result = std::make_shared<Result>();
        run([question = std::move(question), result] { *result = question(); }, context,
            [answer = std::move(answer), result] { answer(std::move(*result)); });
    }

    // The answer when it comes within the wait; none when the drive is
    // slower, and what it says later is dropped. For a look that decides
    // what happens now (where a chooser opens).
    static std::optional<bool> answerNow(Question question);

signals:
    // From the asking thread, to the context's event loop.
    void answered();

private:
    PathProbe() = default;

    static void run(std::function<void()> work, QObject* context, std::function<void()> done);
};
