#pragma once

#include "TestDelays.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace ParceloraTest {

// QTest's waits with the suites' deadline in place of Qt's five seconds,
// which a loaded machine can spend before the event loop, a worker thread or
// another process gets its turn. A deadline only turns a hang into a
// failure; the wait ends as soon as the condition holds.
inline constexpr int QtDeadline = static_cast<int>(TestDelays::Deadline.count());

template <class Condition> bool qWaitFor(Condition condition)
{
    return QTest::qWaitFor(condition, QtDeadline);
}

inline bool qWaitForWindowActive(QWidget* widget)
{
    return QTest::qWaitForWindowActive(widget, QtDeadline);
}

inline bool qWaitForWindowActive(QWindow* window)
{
    return QTest::qWaitForWindowActive(window, QtDeadline);
}

inline bool qWaitForWindowExposed(QWidget* widget)
{
    return QTest::qWaitForWindowExposed(widget, QtDeadline);
}

inline bool qWaitForWindowExposed(QWindow* window)
{
    return QTest::qWaitForWindowExposed(window, QtDeadline);
}

} // namespace ParceloraTest
