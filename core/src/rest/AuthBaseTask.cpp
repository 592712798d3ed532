/*
 * Makes sure a device credential holds an access token before the task's own request runs. execute
 * makes up to three attempts; each takes an authentication turn on the credential, and when the
 * token is empty it authenticates: it registers the device if needed, authenticates it, logs in
 * any stored user, then updates the device. A 401 from request() clears the token so the next
 * attempt authenticates again, unless the token was obtained within TokenRenewalInterval. The
 * credential is the task's own unless one is lent through setCredential.
 */
#include "velkaro/rest/AuthBaseTask.h"

#include "velkaro/runtime/Json.h"
#include "velkaro/rest/LocalDeviceInfo.h"
#include "velkaro/runtime/TextCodec.h"

#include <optional>

namespace Velkaro {

// serverInfo is pointed at the same credential, so its requests use what this task authenticates.
AuthBaseTask::AuthBaseTask() : m_credential(&m_ownCredential)
{
    serverInfo().setCredential(m_credential);
}

AuthBaseTask::~AuthBaseTask()
{
    stopAndJoin();
}

const char* AuthBaseTask::codeName(int code) const
{
    switch (code) {
    case PREPARING:
        return "PREPARING";
    case ERROR_REQUIRED_LOGIN:
        return "ERROR_REQUIRED_LOGIN";
    case ERROR_SERVER_AUTHENTICATION:
        return "ERROR_SERVER_AUTHENTICATION";
    case PREPARING_UPDATED_DEVICE_ID:
        return "PREPARING_UPDATED_DEVICE_ID";
    case PREPARING_UPDATED_AUTH_TOKEN:
        return "PREPARING_UPDATED_AUTH_TOKEN";
    default:
        return BaseTask::codeName(code);
    }
}

void AuthBaseTask::cancel()
{
    // A task that does not run waits for nobody, and the credential it was
    // given may be gone with the run it was lent for.
    if (!isRunning())
        return;
    BaseTask::cancel();
    // The task may be waiting for another task's authentication.
    m_credential->wakeAuthWaiters();
}

// m_held records whether takeAuthTurn gave the turn; it is given the task's canceled state as a
// predicate.
AuthBaseTask::AuthTurn::AuthTurn(AuthBaseTask& task)
    : m_credential(*task.m_credential),
      m_held(m_credential.takeAuthTurn([&task] { return task.isCanceled(); }))
{
}

AuthBaseTask::AuthTurn::~AuthTurn()
{
    // Only a turn actually taken is released.
    if (m_held)
        m_credential.releaseAuthTurn();
}

void AuthBaseTask::setOption(const BaseTask::Option* option)
{
    BaseTask::setOption(option);
    // Only an option of this class's own Option type carries push id and profile name; any other
    // leaves them as they were.
    if (const auto* own = dynamic_cast<const Option*>(option)) {
        m_pushId = own->pushId();
        m_profileName = own->profileName();
    }
}

void AuthBaseTask::setCredential(DeviceCredential* credential)
{
    // A null credential restores the task's own.
    m_credential = credential ? credential : &m_ownCredential;
    serverInfo().setCredential(m_credential);
}

void AuthBaseTask::run()
{
    // Results of an earlier run are not this run's; the earlier run's events
    // were all delivered before start() let this one begin (all but FINISHED,
    // which points at nothing, when its listener started this run).
    m_updateAnswer.reset();
    m_eventTexts.clear();
    BaseTask::run();
}

// Events receive a pointer into m_eventTexts rather than a copy; the text stays there until the
// next run clears it.
const std::string* AuthBaseTask::keepForEvent(const std::string& text)
{
    m_eventTexts.push_back(text);
    return &m_eventTexts.back();
}

Json::Value AuthBaseTask::deviceDescription() const
{
    Json::Value request(Json::objectValue);
    jsonSetString(request, "profile_name", toUtf8(m_profileName));
    jsonSetString(request, "push_id", m_pushId);
    return request;
}

int AuthBaseTask::registerDevice()
{
    Json::Value request = deviceDescription();
    Json::Value response;
    const LocalDeviceInfo device;
    const int status = requestWithInfo(makeUrl("device/create"), request, {&device}, response);
    if (status != 200)
        return status;
    const std::string deviceId = jsonGetString(response, "device_id", "");
    const std::string password = jsonGetString(response, "password", "");
    // A 200 without both fields yields 0; authenticate then fails, and execute stops because 0 is
    // neither 200 nor 401.
    if (deviceId.empty() || password.empty())
        return 0;
    m_credential->setDevice(deviceId, password);
    postEvent(PREPARING, PREPARING_UPDATED_DEVICE_ID, keepForEvent(deviceId));
    return 200;
}

int AuthBaseTask::acceptToken(const Json::Value& answer)
{
    const std::string token = jsonGetString(answer, "access_token", "");
    // A missing token likewise yields 0 rather than 200.
    if (token.empty())
        return 0;
    m_credential->setAccessToken(token);
    postEvent(PREPARING, PREPARING_UPDATED_AUTH_TOKEN, keepForEvent(token));
    return 200;
}

int AuthBaseTask::authenticateDevice()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    jsonSetString(request, "device_uid", LocalDeviceInfo().deviceUid());
    const int status = requestWithRetry(makeUrl("auth/device"), request, response);
    if (status == 200)
        return acceptToken(response);
    // A refused device clears the token; authenticate then registers the device anew.
    if (status == 401)
        m_credential->clearAccessToken();
    return status;
}

int AuthBaseTask::loginUser()
{
    const DeviceCredential::Snapshot current = m_credential->snapshot();
    Json::Value request(Json::objectValue);
    Json::Value response;
    jsonSetString(request, "user_id", current.userId);
    jsonSetString(request, "password", current.userPassword);
    const int status = requestWithRetry(makeUrl("auth/user"), request, response);
    if (status == 200)
        return acceptToken(response);
    // The service no longer accepts this account: forget it rather than
    // sending the same password again with every task.
    if (status == 401)
        m_credential->clearUser();
    return status;
}

int AuthBaseTask::logoutUser()
{
    const int status = post(makeUrl("auth/logout"));
    // The token is kept unless the logout was accepted.
    if (status == 200)
        m_credential->clearAccessToken();
    return status;
}

int AuthBaseTask::updateDevice()
{
    Json::Value request = deviceDescription();
    // The answer is made once per run and reused; run resets it.
    if (!m_updateAnswer)
        m_updateAnswer = std::make_unique<Json::Value>();
    const LocalDeviceInfo device;
    return requestWithInfo(makeUrl("device/update"), request, {&device}, *m_updateAnswer);
}

int AuthBaseTask::authenticate()
{
    const DeviceCredential::Snapshot current = m_credential->snapshot();
    int status = 0;
    // A device is registered when either its id or its password is missing.
    bool mustRegister = current.deviceId.empty() || current.devicePassword.empty();
    if (!mustRegister) {
        status = authenticateDevice();
        // The service no longer knows this registration.
        mustRegister = status == 401;
    }
    if (mustRegister) {
        status = registerDevice();
        if (status == 200)
            status = authenticateDevice();
    }
    if (status == 200) {
        const DeviceCredential::Snapshot device = m_credential->snapshot();
        // loginUser's result is ignored: status stays that of device authentication.
        if (!device.userId.empty() && !device.userPassword.empty())
            loginUser(); // a refused log-in only forgets the user
    }
    // The update's status becomes the result, so a refused update fails the whole authentication.
    if (status == 200)
        status = updateDevice();
    return status;
}

bool AuthBaseTask::execute()
{
    using Clock = std::chrono::steady_clock;
    // Empty until authentication succeeds within this call; only then can a 401 be judged too soon
    // to renew.
    std::optional<Clock::time_point> lastAuthentication;
    int status = 0;
    bool answeredByRequest = false;

    for (int attempt = 0; attempt < 3 && !isCanceled(); ++attempt) {
        {
            const AuthTurn turn(*this);
            // Without the turn the loop ends with the status reached so far.
            if (!turn)
                break;
            if (m_credential->accessToken().empty()) {
                status = authenticate();
                answeredByRequest = false;
                // 200 records the time; 401 clears the token and the next attempt tries again; any
                // other status ends the loop.
                if (status == 200)
                    lastAuthentication = Clock::now();
                else if (status == 401)
                    m_credential->clearAccessToken();
                else
                    break;
            }
        }

        const std::string token = m_credential->accessToken();
        // An empty token goes straight to the next attempt, for example after authenticate
        // answered 401.
        if (token.empty())
            continue;
        // A task that needs a user ends here with ERROR_REQUIRED_LOGIN when the credential holds
        // none.
        if (requiresLogin() && m_credential->userId().empty()) {
            postEvent(ERROR, ERROR_REQUIRED_LOGIN);
            return false;
        }

        status = request();
        answeredByRequest = true;
        // Only a 401 from the task's own request leads to another attempt.
        if (status != 401)
            break;
        // A token authenticated moments ago that still gets 401 is not renewed again: the loop
        // ends with 401.
        if (lastAuthentication && Clock::now() - *lastAuthentication < TokenRenewalInterval)
            break;
        // The token is cleared under the turn, so other tasks sharing the credential see a
        // consistent change.
        const AuthTurn turn(*this);
        if (!turn)
            break;
        // Another task may have renewed it already; its new token stays.
        if (m_credential->accessToken() == token)
            m_credential->clearAccessToken();
    }

    // Authentication succeeded but the token was gone again before the task's
    // own request could use it, every time: nothing was done, so this must not
    // count as success.
    if (status == 200 && !answeredByRequest)
        status = 401;

    // A canceled task posts no error; statuses not listed, such as 404, post nothing either.
    if (!isCanceled()) {
        if (status == ServerInfo::ResultWrongProtocol)
            postEvent(ERROR, ERROR_SERVER_WRONG_PROTOCOL);
        else if (status == ServerInfo::ResultNoAnswer || (status >= 500 && status <= 599))
            postEvent(ERROR, ERROR_SERVER_NETWORK);
        else if (status == ServerInfo::ResultProxyAuthentication)
            postEvent(ERROR, ERROR_PROXY_AUTHENTICATION);
        else if (status == 401)
            postEvent(ERROR, ERROR_SERVER_AUTHENTICATION);
        else if (status == 403)
            postEvent(ERROR, ERROR_WRONG_API_KEY);
    }
    return status == 200;
}

} // namespace Velkaro
