#pragma once

#include "velkaro/runtime/BaseTask.h"

#include <functional>

// What a task's run came to.
struct TaskOutcome
{
    // The FINISHED code.
    int finished = 0;
    // The first ERROR code the task reported, 0 when none.
    int firstError = 0;
    // SIGINT or SIGTERM canceled the task.
    bool interrupted = false;

    bool succeeded() const { return finished == Velkaro::BaseTask::FINISHED_SUCCESS; }
};

// Runs a task to its end on the calling thread's behalf. SIGINT/SIGTERM
// cancel it.
class TaskRunner
{
public:
    using EventHandler = std::function<void(int type, int code, const void* param)>;

    // extra is called for every event. With verbose, every event but progress
    // is also shown on standard error by its code and name.
    static TaskOutcome run(Velkaro::BaseTask& task, bool verbose, const EventHandler& extra = {});
};
