/*
 * Unregisters the current user with the stored password through "user/unregister". The stored user
 * is cleared only after a 200, so a failed try keeps the credentials for another.
 */
#include "velkaro/service/UnregisterUserTask.h"

#include "velkaro/runtime/Json.h"

namespace Velkaro {

UnregisterUserTask::~UnregisterUserTask()
{
    stopAndJoin();
}

int UnregisterUserTask::request()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    jsonSetString(request, "password", credential().userPassword());
    const int status = requestWithRetry(makeUrl("user/unregister"), request, response);
    if (status == 200)
        credential().clearUser();
    return status;
}

} // namespace Velkaro
