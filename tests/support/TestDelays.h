#pragma once

#include <chrono>

namespace ParceloraTest {

// The test suites' own time limits, in one place. But for the close's bound
// they are never part of what a test asserts: a deadline only turns a hang
// into a failure, and it is long enough that a loaded machine does not reach
// it. The programs under test are made quick through their delays' divisor,
// never through these.
struct TestDelays
{
    // The longest a test waits for something another thread or process is
    // to bring about (a request, a file, a line, an exit).
    static constexpr std::chrono::milliseconds Deadline{60000};
    // The longest a program run from start to end may take.
    static constexpr std::chrono::milliseconds ProgramRun{120000};
    // How long a program may take to end once asked to close, whatever its
    // service does; the one limit that is part of what tests assert, since
    // the program promises a close within a few seconds. Generous for a
    // loaded machine, yet well below the half minute and more of a close
    // that waits on a silent service.
    static constexpr std::chrono::milliseconds CloseBound{20000};
    // How often a condition that nothing announces is looked at again. It
    // bounds only how soon the condition is noticed, never whether it is.
    static constexpr std::chrono::milliseconds PollInterval{10};
};

} // namespace ParceloraTest
