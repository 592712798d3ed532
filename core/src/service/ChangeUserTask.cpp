#include "velkaro/service/ChangeUserTask.h"

#include "velkaro/runtime/Json.h"

namespace Velkaro {

ChangeUserTask::ChangeUserTask(std::string password, std::wstring userName)
    : m_password(std::move(password)), m_userName(std::move(userName))
{
}

ChangeUserTask::~ChangeUserTask()
{
    stopAndJoin();
}

int ChangeUserTask::request()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    jsonSetString(request, "password", m_password);
    jsonSetWString(request, "user_name", m_userName);
    const int status = requestWithRetry(makeUrl("user/update"), request, response);
    if (status == 200 && !m_password.empty()) {
        // Under the turn that log-ins and log-outs hold, so a user who was
        // logged out meanwhile is not brought back.
        if (const AuthTurn turn{*this}) {
            const std::string userId = credential().userId();
            if (!userId.empty())
                credential().setUser(userId, m_password);
        }
    }
    return status;
}

} // namespace Velkaro
