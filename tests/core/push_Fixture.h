#pragma once

#include "RecordingListener.h"
#include "TestService.h"

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/runtime/BaseTask.h"
#include "velkaro/service/CloseNearbyTask.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/rest/NetworkFacts.h"
#include "velkaro/service/PushListenerTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PushTest {

// The options every task of these suites gets: the double's addresses, a push
// id (so the device counts as reachable by push) and a profile name.
class Option : public Velkaro::PushListenerTask::Option
{
public:
    Option(std::string apiUrl, std::string pushUrl)
        : m_apiUrl(std::move(apiUrl)), m_pushUrl(std::move(pushUrl))
    {
    }
    std::string apiUrl() const override { return m_apiUrl; }
    std::string pushUrl() const override { return m_pushUrl; }
    std::string pushId() const override { return "push-id"; }
    std::wstring profileName() const override { return profile; }

    std::wstring profile = L"B\u00fcro \u2713";

private:
    std::string m_apiUrl;
    std::string m_pushUrl;
};

// One wired adapter on 192.168.40.0/24, so every device of a test process
// reports the same network.
class WiredNetwork : public Velkaro::NetworkFacts
{
public:
    std::optional<std::vector<Velkaro::NetworkAdapter>> adapters() const override
    {
        Velkaro::NetworkAdapter eth;
        eth.name = "eth0";
        eth.up = true;
        eth.ipv4 = {"192.168.40.17"};
        eth.mac = std::array<unsigned char, 6>{0x02, 0x00, 0x00, 0x40, 0x00, 0x17};
        return std::vector<Velkaro::NetworkAdapter>{eth};
    }
};

// Every log line of the process, for checks of what reaches the log.
class LogCapture
{
public:
    void install()
    {
        Velkaro::BaseTask::setLogHandlers(
            [this](int, const char* text) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.emplace_back(text);
            },
            nullptr);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    size_t count(const std::string& line) const
    {
        size_t n = 0;
        for (const std::string& l : lines())
            n += l == line ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Creates a key on the double the way the upload task does, so the key tasks
// have a real key to work on.
class CreateKeyTask : public Velkaro::AuthBaseTask
{
public:
    explicit CreateKeyTask(Json::Value files) : m_files(std::move(files)) {}
    ~CreateKeyTask() override { stopAndJoin(); }

    Json::Value answer;

protected:
    int request() override
    {
        Json::Value body(Json::objectValue);
        body["mode"] = "hybrid";
        body["file"] = m_files;
        return requestWithRetry(makeUrl("key/create"), body, answer);
    }
    const char* taskName() const override { return "task_create_key_probe"; }

private:
    Json::Value m_files;
};

class ServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velkaro::BaseTask::setApiKey(service.apiKey().c_str());
        Velkaro::Delays::setDivisor(100);
        Velkaro::NetworkFacts::install(std::make_shared<WiredNetwork>());
        log.install();
    }
    void TearDown() override
    {
        Velkaro::BaseTask::setLogHandlers(nullptr, nullptr);
        Velkaro::NetworkFacts::install(nullptr);
        Velkaro::Delays::setDivisor(1);
    }

    void prepare(Velkaro::BaseTask& task, DeviceCredential& credential, RecordingListener& events)
    {
        task.setCredential(&credential);
        task.setOption(&option);
        task.listener = events.hook();
    }

    // Runs the task to its end; its codes.
    std::vector<int> run(Velkaro::BaseTask& task, DeviceCredential& credential)
    {
        RecordingListener events;
        prepare(task, credential, events);
        task.start();
        EXPECT_TRUE(events.waitFinished());
        task.join();
        return events.codes();
    }

    // A device the double knows, with a token already issued, so a task's
    // codes are its own.
    void registerDevice(DeviceCredential& credential, const std::string& id,
                        const std::string& user = std::string())
    {
        service.addDevice(id, "pw-" + id);
        credential.setDevice(id, "pw-" + id);
        if (!user.empty()) {
            service.addUser(user, "pw-" + user);
            credential.setUser(user, "pw-" + user);
        }
        Velkaro::CloseNearbyTask warmUp;
        const std::vector<int> codes = run(warmUp, credential);
        ASSERT_FALSE(codes.empty());
        ASSERT_EQ(codes.back(), 257);
        ASSERT_FALSE(credential.accessToken().empty());
    }

    // A key of the device with two files of 1000 and 2345 bytes; its answer.
    Json::Value createKey(DeviceCredential& credential)
    {
        Json::Value files(Json::arrayValue);
        for (auto [name, size] : {std::pair<const char*, int>{"a.txt", 1000}, {"b.jpg", 2345}}) {
            Json::Value f(Json::objectValue);
            f["name"] = name;
            f["size"] = size;
            files.append(f);
        }
        CreateKeyTask task(files);
        const std::vector<int> codes = run(task, credential);
        EXPECT_EQ(codes.back(), 257);
        return task.answer;
    }

    static Json::Value step(int status, const char* body = nullptr)
    {
        Json::Value s(Json::objectValue);
        s["status"] = status;
        if (body) {
            Json::Value parsed;
            Velkaro::jsonParse(body, parsed);
            s["body"] = parsed;
        }
        return s;
    }
    static Json::Value steps(std::initializer_list<Json::Value> list)
    {
        Json::Value out(Json::arrayValue);
        for (const Json::Value& s : list)
            out.append(s);
        return out;
    }
    static Json::Value bodyOf(const Json::Value& recorded)
    {
        Json::Value body;
        Velkaro::jsonParse(recorded["body"].asString(), body);
        return body;
    }

    ParceloraTest::TestService service;
    Option option{service.apiUrl(), service.pushUrl()};
    LogCapture log;
};

} // namespace PushTest
