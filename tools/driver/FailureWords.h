#pragma once

#include "TaskRunner.h"

#include "velkaro/runtime/BaseTask.h"

#include <string>

// What went wrong, in words for the person at the terminal. The codes and
// their names are for --verbose.
class FailureWords
{
public:
    // The words for one of the task's codes; the code's name when the driver
    // has no words for it. A service that could not be reached is told by
    // why, where the user can put it right: host, certificate, CA file.
    static std::string forCode(const Velkaro::BaseTask& task, int code);
    // Why a run did not succeed: its first error, else how it ended. general
    // says what an end without an error means for this task.
    static std::string reason(const Velkaro::BaseTask& task, const TaskOutcome& outcome,
                              const char* general = "the service did not complete the request");
};
