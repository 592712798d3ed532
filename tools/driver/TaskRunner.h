#pragma once

#include "velkaro/runtime/BaseTask.h"

#include <functional>

// Runs a task to its end on the calling thread's behalf: shows its events on
// standard error and returns the FINISHED code. SIGINT/SIGTERM cancel it.
class TaskRunner
{
public:
    using EventHandler = std::function<void(int type, int code, const void* param)>;

    // extra is called for every event before it is shown.
    static int run(Velkaro::BaseTask& task, const EventHandler& extra = {});
};
