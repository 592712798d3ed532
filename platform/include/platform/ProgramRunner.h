#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace Platform {

// Runs a system tool and waits for what it prints, for facts the program
// reads from the machine's administration tools. The arguments are handed
// over as they are (no shell line). Tests install a fake that scripts the
// answers and records the argument vectors.
class ProgramRunner
{
public:
    struct Result
    {
        // False when the program could not be started at all.
        bool started = false;
        // False when it crashed or was still running at the time limit (it is
        // killed then).
        bool finished = false;
        int exitCode = -1;
        // Its standard output; the standard error stream is dropped.
        QByteArray output;
    };

    virtual ~ProgramRunner() = default;

    // The full path of an installed program: along PATH, then in the folders
    // administrators' tools live in, which a user's PATH often leaves out.
    // Empty when there is no such program.
    virtual QString locate(const QString& name) = 0;
    // Runs program (a full path) in the C locale, so that it prints its own
    // untranslated texts, with no standard input, for at most limit.
    virtual Result run(const QString& program, const QStringList& arguments,
                       std::chrono::milliseconds limit) = 0;

    static ProgramRunner& current();
    // Replaces the backing; an empty pointer restores the Linux one.
    static void install(std::unique_ptr<ProgramRunner> replacement);
};

} // namespace Platform
