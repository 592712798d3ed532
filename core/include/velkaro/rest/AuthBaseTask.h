#pragma once

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/rest/DeviceCredential.h"

#include <chrono>
#include <list>
#include <memory>
#include <string>

namespace Velkaro {

// A task made on behalf of this device and, when one is logged in, of a user.
// Before the task's own request it makes sure the shared credential holds an
// access token, registering and authenticating the device (and logging the
// user in) when needed; a token the server rejects is renewed and the request
// repeated. Authentication runs under the credential's authentication turn,
// so tasks sharing a credential never authenticate at the same time; a task
// canceled while it waits for the turn stops waiting.
class AuthBaseTask : public BaseTask
{
public:
    enum AuthCode
    {
        ERROR_REQUIRED_LOGIN = (ERROR << 8) | 5,
        ERROR_SERVER_AUTHENTICATION = (ERROR << 8) | 6,
        PREPARING_UPDATED_DEVICE_ID = (PREPARING << 8) | 1,
        PREPARING_UPDATED_AUTH_TOKEN = (PREPARING << 8) | 2,
    };

    // A rejected token is renewed at most once in this interval per run, so a
    // token that is refused right after it was issued ends the task instead of
    // looping.
    static constexpr std::chrono::milliseconds TokenRenewalInterval{300000};

    class Option : public BaseTask::Option
    {
    public:
        virtual std::string pushId() const = 0;
        virtual std::wstring profileName() const = 0;

    protected:
        ~Option() = default;
    };

    AuthBaseTask();
    ~AuthBaseTask() override;

    const char* codeName(int code) const override;
    void cancel() override;
    void setOption(const BaseTask::Option* option) override;
    // The task and its REST client use this record from now on; null goes back
    // to the task's own.
    void setCredential(DeviceCredential* credential) override;

protected:
    // The credential's authentication turn for a scope; empty (not held) when
    // the task was canceled while it waited.
    class AuthTurn
    {
    public:
        explicit AuthTurn(AuthBaseTask& task);
        ~AuthTurn();
        AuthTurn(const AuthTurn&) = delete;
        AuthTurn& operator=(const AuthTurn&) = delete;
        explicit operator bool() const { return m_held; }

    private:
        DeviceCredential& m_credential;
        bool m_held;
    };

    void run() override;
    bool execute() override;

    // The steps of authentication. Each returns the HTTP status or a request
    // result; 0 when the service answered 200 without what the step needs.
    int registerDevice();
    int authenticateDevice();
    int loginUser();
    int logoutUser();
    int updateDevice();
    // Called with the credential's authentication turn held.
    int authenticate();

    DeviceCredential& credential() const { return *m_credential; }
    // The answer of the last "device/update" of this run; null when none was
    // sent.
    const Json::Value* deviceUpdateAnswer() const { return m_updateAnswer.get(); }
    const std::wstring& profileName() const { return m_profileName; }
    const std::string& pushId() const { return m_pushId; }

private:
    // Fields of "device/create" and "device/update".
    Json::Value deviceDescription() const;
    // Stores a token the service issued and announces it.
    int acceptToken(const Json::Value& answer);
    // A copy that stays put for the rest of the run, for an event's param.
    const std::string* keepForEvent(const std::string& text);

    DeviceCredential* m_credential;
    std::unique_ptr<Json::Value> m_updateAnswer;
    DeviceCredential m_ownCredential;
    std::wstring m_profileName;
    std::string m_pushId;
    // Texts that posted events point to. The worker may post the next one while
    // the listener still reads an earlier one, so each gets its own node.
    std::list<std::string> m_eventTexts;
};

} // namespace Velkaro
