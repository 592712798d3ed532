#pragma once

#include "TaskbarProgress.h"

#include <QList>

// Stands in for the task bar's indicator while it lives: every indicator
// made meanwhile is a fake that records what it was last told.
class TaskbarRecorder
{
public:
    struct State
    {
        int created = 0;
        bool visible = true;
        int minimum = -1;
        int maximum = -1;
        int value = -1;
        int calls = 0;
        // Every value shown, in order.
        QList<int> shown;
    };

    TaskbarRecorder();
    ~TaskbarRecorder();
    TaskbarRecorder(const TaskbarRecorder&) = delete;
    TaskbarRecorder& operator=(const TaskbarRecorder&) = delete;

    State state;
};
