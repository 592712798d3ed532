/*
 * Tests of BaseTask's run cycle through ScriptedTask, whose request() runs a lambda the test
 * supplies, watched by a RecordingListener hooked in as the task's listener. Each test starts the
 * task, waits for the listener to see a finish, then joins, so the record is complete before it is
 * checked. The TaskRuntime fixture sets a non-empty API key and a delay divisor of 50 before each
 * test. TearDown clears the static analytics and log handlers and restores a divisor of 1, because
 * these settings are process-wide and would otherwise leak into later tests.
 */
#include "RecordingListener.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/runtime/Delays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace Velkaro;
using ::testing::ElementsAre;

namespace {

// A task whose REST exchange is a function the test supplies.
class ScriptedTask : public BaseTask
{
public:
    explicit ScriptedTask(std::function<int(ScriptedTask&)> body) : m_body(std::move(body)) {}
    // The join happens in the derived destructor because the worker calls request(), which uses
    // m_body and workerThread. By the time BaseTask's destructor runs, those members are already
    // destroyed.
    ~ScriptedTask() override { stopAndJoin(); }

    using BaseTask::isCanceled;
    using BaseTask::postEvent;
    using BaseTask::sleepSeconds;

    // Written on the worker thread and read by the test only after join(), which orders the write
    // before the read.
    std::thread::id workerThread;

protected:
    int request() override
    {
        workerThread = std::this_thread::get_id();
        return m_body(*this);
    }
    const char* taskName() const override { return "task_scripted"; }

private:
    std::function<int(ScriptedTask&)> m_body;
};

class TaskRuntime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseTask::setApiKey("0123456789abcdef0123456789abcdef");
        // Shortens pauses for every test; CancelEndsARetryPause sets 1 to get the production pause
        // back.
        Delays::setDivisor(50);
    }
    void TearDown() override
    {
        BaseTask::setEventHandler(nullptr);
        BaseTask::setEventParamsHandler(nullptr);
        BaseTask::setLogHandlers(nullptr, nullptr);
        Delays::setDivisor(1);
    }
};

} // namespace

TEST_F(TaskRuntime, RequestStatusMapsToErrorAndFinishEvents)
{
    // Each status that request() returns, with the codes the listener must see in order. By the
    // code-name table, 257 is FINISHED_SUCCESS and 259 FINISHED_ERROR, and 514, 515 and 516 are
    // error events posted before the FINISHED_ERROR. For example, -1, 500 and 599 all give 515
    // then 259, while 204, 404 and 0 give 259 with no error event.
    const struct
    {
        int status;
        std::vector<int> codes;
    } cases[] = {
        {200, {257}},
        {204, {259}},
        {404, {259}},
        {-1, {515, 259}},
        {500, {515, 259}},
        {599, {515, 259}},
        {-2, {514, 259}},
        {-3, {516, 259}},
        {0, {259}},
    };
    for (const auto& c : cases) {
        // A fresh task and listener for each case, so no codes from an earlier status carry over.
        ScriptedTask task([&](ScriptedTask&) { return c.status; });
        RecordingListener events;
        task.listener = events.hook();
        task.start();
        ASSERT_TRUE(events.waitFinished());
        task.join();
        EXPECT_EQ(events.codes(), c.codes) << "status " << c.status;
        EXPECT_FALSE(task.isRunning());
    }
}

TEST_F(TaskRuntime, WithoutApiKeyNothingIsSent)
{
    // The empty key overrides the fixture's. The task must report ERROR_WRONG_API_KEY (type 2,
    // code 513, null param) and then FINISHED_ERROR without ever calling request(), which the
    // calls counter checks.
    BaseTask::setApiKey("");
    std::atomic<int> calls{0};
    ScriptedTask task([&](ScriptedTask&) { return ++calls, 200; });
    RecordingListener events;
    task.listener = events.hook();
    task.start();
    ASSERT_TRUE(events.waitFinished());
    task.join();

    auto entries = events.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, 2);
    EXPECT_EQ(entries[0].code, 513);
    EXPECT_EQ(entries[0].param, nullptr);
    EXPECT_EQ(entries[1].code, 259);
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(TaskRuntime, EventsArriveInOrderOnTheEventThread)
{
    static const int payload = 7;
    ScriptedTask task([&](ScriptedTask& t) {
        for (int i = 0; i < 200; ++i)
            t.postEvent(100, 25601 + (i % 3), &payload);
        return 200;
    });
    RecordingListener events;
    // A slow listener: later events queue up behind it, FINISHED included.
    std::atomic<int> delivered{0};
    events.onEvent = [&](int, int, const void*) {
        if (++delivered % 50 == 0)
            std::this_thread::yield();
    };
    task.listener = events.hook();
    task.start();
    ASSERT_TRUE(events.waitFinished());
    task.join();

    auto entries = events.entries();
    // 200 posted events plus one FINISHED entry. Checking codes by index proves the order was
    // kept.
    ASSERT_EQ(entries.size(), 201u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(entries[i].code, 25601 + (i % 3));
        EXPECT_EQ(entries[i].param, &payload);
    }
    EXPECT_EQ(entries.back().code, 257);
    // Every event, FINISHED included, arrives on one thread that is neither the test's thread nor
    // the worker.
    for (const auto& e : entries) {
        EXPECT_NE(e.thread, std::this_thread::get_id());
        EXPECT_NE(e.thread, task.workerThread);
        EXPECT_EQ(e.thread, entries.front().thread);
    }
}

TEST_F(TaskRuntime, StartWhileRunningDoesNothingAndAFinishedTaskRestarts)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    ScriptedTask task([&](ScriptedTask&) {
        ++runs;
        released.wait();
        return 200;
    });
    RecordingListener events;
    task.listener = events.hook();
    task.start();
    // Called while the first run is blocked on released, so the task is running and this start()
    // must be ignored: runs stays 1.
    task.start();
    release.set_value();
    ASSERT_TRUE(events.waitFinished());
    task.join();
    EXPECT_EQ(runs.load(), 1);

    RecordingListener second;
    // The listener is replaced between runs, so the second recorder sees only the restart's
    // events.
    task.listener = second.hook();
    task.start();
    ASSERT_TRUE(second.waitFinished());
    task.join();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_THAT(second.codes(), ElementsAre(257));
}

TEST_F(TaskRuntime, CancelOfAnIdleTaskDoesNothing)
{
    std::vector<std::string> lines;
    BaseTask::setLogHandlers([&](int, const char* text) { lines.emplace_back(text); }, nullptr);
    ScriptedTask task([](ScriptedTask&) { return 200; });
    // Canceling a task that was never started must neither log anything nor set the canceled flag.
    task.cancel();
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(task.isCanceled());
}

TEST_F(TaskRuntime, CancelEndsARetryPauseAndFinishesAsCanceled)
{
    // Production pauses: the cancel must cut the 2-second sleep short rather
    // than the test waiting it out.
    Delays::setDivisor(1);
    std::promise<void> sleeping;
    ScriptedTask task([&](ScriptedTask& t) {
        // Signals that request() is about to sleep, so the cancel() below lands inside the pause
        // and not before it.
        sleeping.set_value();
        bool finished = t.sleepSeconds(2);
        // request() returns 503 unless the sleep reports it ran to the end, yet only 258 is
        // expected.
        return finished ? 200 : 503;
    });
    RecordingListener events;
    task.listener = events.hook();
    task.start();
    sleeping.get_future().wait();
    task.cancel();
    ASSERT_TRUE(events.waitFinished());
    task.join();
    // No error event for the canceled request, only the cancel.
    EXPECT_THAT(events.codes(), ElementsAre(258));
}

TEST_F(TaskRuntime, ErrorEventsFeedTheAnalyticsHooks)
{
    std::vector<std::string> hits;
    std::vector<std::map<std::string, std::string>> paramHits;
    BaseTask::setEventHandler([&](const char* category, const char* action, const char* label,
                                  int value) {
        hits.push_back(std::string(category) + "|" + action + "|" + label + "|" +
                       std::to_string(value));
    });
    BaseTask::setEventParamsHandler(
        [&](const char* name, const std::map<std::string, std::string>& params) {
            paramHits.push_back(params);
            EXPECT_STREQ(name, "task_scripted");
        });
    // -1 maps to ERROR_SERVER_NETWORK. Each analytics hook must fire once: the task name as
    // category and event name, "error_server_network" as label and as params["error"], and value
    // 0.
    ScriptedTask task([](ScriptedTask&) { return -1; });
    RecordingListener events;
    task.listener = events.hook();
    task.start();
    ASSERT_TRUE(events.waitFinished());
    task.join();

    EXPECT_THAT(hits, ElementsAre("task_scripted|task_error|error_server_network|0"));
    ASSERT_EQ(paramHits.size(), 1u);
    EXPECT_EQ(paramHits[0].at("error"), "error_server_network");
}

TEST_F(TaskRuntime, CodeNamesOfTheCommonTable)
{
    ScriptedTask task([](ScriptedTask&) { return 200; });
    const std::pair<int, const char*> names[] = {
        {1, "FINISHED"},
        {2, "ERROR"},
        {257, "FINISHED_SUCCESS"},
        {258, "FINISHED_CANCEL"},
        {259, "FINISHED_ERROR"},
        {513, "ERROR_WRONG_API_KEY"},
        {514, "ERROR_SERVER_WRONG_PROTOCOL"},
        {515, "ERROR_SERVER_NETWORK"},
        {516, "ERROR_PROXY_AUTHENTICATION"},
        {12345, "UNKNOWN"},
    };
    for (const auto& [code, name] : names)
        EXPECT_STREQ(task.codeName(code), name) << code;
}

TEST_F(TaskRuntime, DestroyingARunningTaskCancelsAndJoinsIt)
{
    std::promise<void> entered;
    // Declared outside the task's scope so the listener's target outlives the task and can still
    // record the cancel caused by the destructor.
    RecordingListener events;
    {
        ScriptedTask task([&](ScriptedTask& t) {
            entered.set_value();
            t.sleepSeconds(3600);
            return 200;
        });
        task.listener = events.hook();
        task.start();
        entered.get_future().wait();
    }
    EXPECT_THAT(events.codes(), ElementsAre(258));
}

TEST_F(TaskRuntime, AFinishedTaskStartsAgainFromItsOwnListener)
{
    // Repeated: whether the worker or the event thread gets to FINISHED
    // first must not matter.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> runs{0};
        ScriptedTask task([&](ScriptedTask&) { return ++runs, 200; });
        // The test's own start() has returned before the listener starts.
        std::promise<void> started;
        std::shared_future<void> startReturned = started.get_future().share();
        std::promise<void> twice;
        int finishes = 0;
        RecordingListener events;
        events.onEvent = [&](int type, int, const void*) {
            // Only FINISHED (type 1) events count. On the first, the listener restarts the task;
            // on the second, it releases the test.
            if (type != 1)
                return;
            if (++finishes == 1) {
                // Waits until the test's own start() has returned, so the restart never overlaps
                // it.
                startReturned.wait();
                task.start();
            } else
                twice.set_value();
        };
        task.listener = events.hook();
        task.start();
        started.set_value();
        ASSERT_EQ(twice.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        task.join();
        EXPECT_EQ(runs.load(), 2);
        EXPECT_THAT(events.codes(), ElementsAre(257, 257));
        EXPECT_FALSE(task.isRunning());
    }
}

TEST_F(TaskRuntime, TheListenerMayDeleteItsTask)
{
    // What the listener shares with the test; it outlives the task.
    struct Outcome
    {
        // Deleting a task while another thread is still in its start() is
        // the caller's race, not the task's: the listener waits for it.
        std::promise<void> started;
        std::promise<void> deleted;
        std::atomic<int> laterEvents{0};
    };
    const struct
    {
        const char* name;
        int deleteOn;
        bool keepsRunning;
    } cases[] = {
        {"on FINISHED", 257, false},
        // The worker is still running and posting: the delete cancels it and
        // waits for it.
        {"while running", 25601, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared so that the listener's copy keeps the promises alive after the task, and the
        // listener with it, is gone.
        auto outcome = std::make_shared<Outcome>();
        const bool keepsRunning = c.keepsRunning;
        auto task = std::make_unique<ScriptedTask>([keepsRunning](ScriptedTask& t) {
            for (int i = 0; i < 50; ++i)
                t.postEvent(100, 25601);
            if (keepsRunning)
                t.sleepSeconds(3600);
            return 200;
        });
        const int deleteOn = c.deleteOn;
        // The listener captures the unique_ptr by reference. Once it is reset, !task marks any
        // later delivery, and the test requires there to be none.
        task->listener = [outcome, deleteOn, &task](int, int code, const void*) {
            if (!task) {
                ++outcome->laterEvents;
                return;
            }
            if (code == deleteOn) {
                // Holds the delete until the test's task->start() has returned.
                outcome->started.get_future().wait();
                // In the "while running" case the worker is in an hour-long sleep, so this reset
                // must cancel and join it from inside the listener.
                task.reset();
                outcome->deleted.set_value();
            }
        };
        task->start();
        outcome->started.set_value();
        ASSERT_EQ(outcome->deleted.get_future().wait_for(std::chrono::seconds(60)),
                  std::future_status::ready);
        EXPECT_EQ(outcome->laterEvents.load(), 0);
    }
}
