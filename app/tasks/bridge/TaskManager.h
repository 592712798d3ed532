#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ParamBase;
class QObject;
class TaskBase;

// The program's way to the core library. At start-up it sets the core up
// (API key, log and analytics hooks, product strings); afterwards every
// request handed to addTask becomes the task of its exact class, which
// starts at once and stays in the manager's list until teardown.
//
// GUI thread only, except the hooks, which the core calls from its threads.
class TaskManager
{
public:
    // category, action, label, value: the core's analytics events.
    using AnalyticsSink = std::function<void(const QString& category, const QString& action,
                                             const QString& label, const QString& value)>;

    static TaskManager* instance();
    // Cancels every task, waits for all of them to end, deletes them, then the
    // manager; the close's start is forgotten.
    static void deleteInstance();
    ~TaskManager();

    // Once, after the settings and the log are ready and before any task.
    void init();

    // Creates the task for the request's exact class, starts it and keeps it;
    // null (and nothing else) for a class no task serves. The task works on
    // its own copy of the request.
    TaskBase* addTask(const ParamBase* request, QObject* receiver);
    // Cancels every task, then joins and deletes them, in list order. A task
    // that has not ended by stopDeadline is left behind, as by leaveBehind.
    void removeAll();
    // Gives up a task whose thread is stuck where no cancel reaches it (in a
    // file system that stopped answering): it is never joined nor freed,
    // since its thread may still use it, and the process is to end without
    // waiting for it (see leftTasksBehind).
    void leaveBehind(TaskBase* task);
    // Whether any task was left behind in this process.
    static bool leftTasksBehind();
    // The program's close began now; a later call keeps the first moment.
    static void noteCloseBegan();
    // Until when a wait for tasks told to stop now lasts: until
    // AppDelays::TaskStopLimit after the close's start, and at least
    // AppDelays::TaskStopGrace from now (for a task stopped late in the
    // close); without a close, TaskStopLimit from now.
    static std::chrono::steady_clock::time_point stopDeadline();
    // Tells every task of the manager, if there is one, to stop, and waits
    // for none of them: requests still retrying end at once.
    static void cancelAll();
    int taskCount() const { return static_cast<int>(m_tasks.size()); }

    // "ko", "ja" or "en", by the locale's language.
    static QString uiLanguage();

    // Where the core's analytics events go; nowhere until one is set.
    static void setAnalyticsSink(AnalyticsSink sink);

private:
    TaskManager() = default;

    static std::unique_ptr<TaskBase> createTask(const ParamBase& request, QObject* receiver);

    std::vector<std::unique_ptr<TaskBase>> m_tasks;

    static std::unique_ptr<TaskManager> s_instance;
    static std::atomic<bool> s_leftBehind;
    static std::optional<std::chrono::steady_clock::time_point> s_closeBegan;
};
