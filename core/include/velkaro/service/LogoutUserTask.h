#pragma once

#include "velkaro/rest/AuthBaseTask.h"

namespace Velkaro {

// Logs the user out: the service drops the user token, the shared credential
// forgets the user, and the device authenticates anew on its own.
class LogoutUserTask : public AuthBaseTask
{
public:
    LogoutUserTask() = default;
    ~LogoutUserTask() override;

protected:
    bool execute() override;
    // The device authentication of execute() is the whole work.
    int request() override { return 200; }
    const char* taskName() const override { return "task_logout_user"; }
};

} // namespace Velkaro
