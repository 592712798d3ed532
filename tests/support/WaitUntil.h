#pragma once

#include "TestDelays.h"

#include <chrono>
#include <functional>

namespace ParceloraTest {

// Looks at the condition until it holds or the deadline passes; true when it
// held. For conditions that nothing announces (a file appearing, a request
// recorded by another process, a port opening); where a signal, a condition
// variable or a line of output announces the outcome, wait on that instead.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = TestDelays::Deadline);

} // namespace ParceloraTest
