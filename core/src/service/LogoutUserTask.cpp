#include "velkaro/service/LogoutUserTask.h"

namespace Velkaro {

LogoutUserTask::~LogoutUserTask()
{
    stopAndJoin();
}

bool LogoutUserTask::execute()
{
    logoutUser();
    if (const AuthTurn turn{*this}) {
        credential().clearUser();
        // Also when the service could not be told: a user token kept here
        // would go on acting for the user who just logged out.
        credential().clearAccessToken();
    }
    return AuthBaseTask::execute();
}

} // namespace Velkaro
