#include "velkaro/service/LoginUserTask.h"

namespace Velkaro {

LoginUserTask::LoginUserTask(std::string userId, std::string password)
    : m_userId(std::move(userId)), m_password(std::move(password))
{
}

LoginUserTask::~LoginUserTask()
{
    stopAndJoin();
}

bool LoginUserTask::execute()
{
    int status = 0;
    if (const AuthTurn turn{*this}) {
        // A user logged in before this one owns the token until the new
        // log-in replaces it.
        const bool hadUser = !credential().userId().empty();
        if (credential().accessToken().empty())
            authenticate();
        credential().setUser(m_userId, m_password);
        status = loginUser();
        if (status != 200) {
            credential().clearUser();
            // With no user left, requests must not go on in the earlier
            // user's name: the next task authenticates the device alone.
            if (hadUser)
                credential().clearAccessToken();
        }
    }

    if (!isCanceled()) {
        if (status == ServerInfo::ResultWrongProtocol)
            postEvent(ERROR, ERROR_SERVER_WRONG_PROTOCOL);
        else if (status == ServerInfo::ResultNoAnswer || (status >= 500 && status <= 599))
            postEvent(ERROR, ERROR_SERVER_NETWORK);
        else if (status == 401)
            postEvent(ERROR, ERROR_SERVER_AUTHENTICATION);
    }
    return status == 200;
}

} // namespace Velkaro
