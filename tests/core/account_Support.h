/*
 * Helpers for account task tests. ServiceOption points a task at a test service URL with a fixed
 * push id and profile name. runTask runs a task to its end with a RecordingListener and collects
 * every event code and each auth token the task reports while preparing.
 */
#pragma once

#include "RecordingListener.h"

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/rest/DeviceCredential.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AccountTest {

class ServiceOption : public Velkaro::AuthBaseTask::Option
{
public:
    explicit ServiceOption(std::string url) : m_url(std::move(url)) {}
    std::string apiUrl() const override { return m_url; }
    std::string pushId() const override { return "push-acct"; }
    std::wstring profileName() const override { return L"Account PC"; }

private:
    std::string m_url;
};

// What a run reported: its codes and the tokens its 2562 events carried.
struct Outcome
{
    std::vector<int> codes;
    std::vector<std::string> tokens;

    bool hasErrorEvent() const
    {
        for (int code : codes) {
            // The event type sits above the low eight bits of a code, so this matches any error
            // code whatever its low bits hold.
            if ((code >> 8) == Velkaro::BaseTask::ERROR)
                return true;
        }
        return false;
    }
};

// Runs the task with the shared credential to its end.
inline Outcome runTask(Velkaro::BaseTask& task, DeviceCredential& credential,
                       const Velkaro::BaseTask::Option& option)
{
    Outcome outcome;
    RecordingListener events;
    // This runs on the task's event thread and reads param as a std::string for that one event;
    // outcome.tokens is only read after join.
    events.onEvent = [&outcome](int type, int code, const void* param) {
        if (type == Velkaro::BaseTask::PREPARING &&
            code == Velkaro::AuthBaseTask::PREPARING_UPDATED_AUTH_TOKEN)
            outcome.tokens.push_back(*static_cast<const std::string*>(param));
    };
    // Credential, option and listener must all be set before start, because the task's thread may
    // report events at once.
    task.setCredential(&credential);
    task.setOption(&option);
    task.listener = events.hook();
    task.start();
    EXPECT_TRUE(events.waitFinished());
    // Joining after the finish ensures the thread is done before the codes are copied and the
    // caller reuses or destroys the task.
    task.join();
    outcome.codes = events.codes();
    return outcome;
}

} // namespace AccountTest
