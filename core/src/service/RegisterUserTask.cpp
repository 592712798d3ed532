/*
 * Registers a user with id, password and user name through "user/register". The service answers
 * 200 even when it refuses, naming the reason under "error". The Refusals table maps each known
 * reason to an error code, which is posted as an event, and request then returns 0.
 */
#include "velkaro/service/RegisterUserTask.h"

#include "velkaro/runtime/Json.h"

#include <cstring>

namespace Velkaro {

namespace {

// The service accepts the request (200) and names what it refused.
struct Refusal
{
    const char* error;
    int code;
};

// Reasons are matched by exact string. An error text not listed here, or no error at all, counts
// as success.
constexpr Refusal Refusals[] = {
    {"exist_user_id", RegisterUserTask::ERROR_EXIST_USER_ID},
    {"exist_email", RegisterUserTask::ERROR_EXIST_USER_EMAIL},
    {"invalid_user_id", RegisterUserTask::ERROR_INVALID_USER_ID},
    {"invalid_password", RegisterUserTask::ERROR_INVALID_USER_PASSWORD},
};

} // namespace

RegisterUserTask::RegisterUserTask(std::string userId, std::string password, std::wstring userName)
    : m_userId(std::move(userId)), m_password(std::move(password)), m_userName(std::move(userName))
{
}

RegisterUserTask::~RegisterUserTask()
{
    stopAndJoin();
}

const char* RegisterUserTask::codeName(int code) const
{
    switch (code) {
    case ERROR_EXIST_USER_ID:
        return "ERROR_EXIST_USER_ID";
    case ERROR_EXIST_USER_EMAIL:
        return "ERROR_EXIST_USER_EMAIL";
    case ERROR_INVALID_USER_ID:
        return "ERROR_INVALID_USER_ID";
    case ERROR_INVALID_USER_PASSWORD:
        return "ERROR_INVALID_USER_PASSWORD";
    default:
        return AuthBaseTask::codeName(code);
    }
}

int RegisterUserTask::request()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    jsonSetString(request, "user_id", m_userId);
    jsonSetString(request, "password", m_password);
    jsonSetWString(request, "user_name", m_userName);
    // Any status other than 200 is returned as it is, without an event.
    const int status = requestWithRetry(makeUrl("user/register"), request, response);
    if (status != 200)
        return status;
    const std::string error = jsonGetString(response, "error", "");
    for (const Refusal& refusal : Refusals) {
        if (error == refusal.error) {
            postEvent(ERROR, refusal.code);
            // Only the first matching reason is posted, and the task reports 0 instead of the 200.
            return 0;
        }
    }
    return 200;
}

} // namespace Velkaro
