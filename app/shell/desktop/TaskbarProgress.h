#pragma once

#include <functional>
#include <memory>

// The progress indicator of the program's entry in the desktop's task bar or
// dock. The Linux backing (LauncherEntryProgress) announces it on the session
// bus; tests install a factory of fakes.
class TaskbarProgress
{
public:
    using Factory = std::function<std::unique_ptr<TaskbarProgress>()>;

    virtual ~TaskbarProgress() = default;

    virtual void setVisible(bool visible) = 0;
    virtual void setRange(int minimum, int maximum) = 0;
    // A value outside the range is ignored.
    virtual void setValue(int value) = 0;

    // A new indicator from the installed factory, else the Linux backing.
    static std::unique_ptr<TaskbarProgress> create();
    // Replaces the factory; an empty one restores the Linux backing.
    static void installFactory(Factory factory);
};
