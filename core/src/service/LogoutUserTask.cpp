#include "velkaro/service/LogoutUserTask.h"

#include <mutex>

namespace Velkaro {

LogoutUserTask::~LogoutUserTask()
{
    stopAndJoin();
}

bool LogoutUserTask::execute()
{
    logoutUser();
    {
        std::lock_guard<std::mutex> lock(credential().authMutex());
        credential().clearUser();
        // Also when the service could not be told: a user token kept here
        // would go on acting for the user who just logged out.
        credential().clearAccessToken();
    }
    return AuthBaseTask::execute();
}

} // namespace Velkaro
