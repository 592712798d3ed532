#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>

namespace Velkaro {

// Logs a user in on this device: the shared credential takes the user's id
// and password and a user token. A refused log-in leaves no user behind.
class LoginUserTask : public AuthBaseTask
{
public:
    LoginUserTask(std::string userId, std::string password);
    ~LoginUserTask() override;

protected:
    bool execute() override;
    // The log-in is the whole work; nothing follows it.
    int request() override { return 200; }
    const char* taskName() const override { return "task_login_user"; }

private:
    std::string m_userId;
    std::string m_password;
};

} // namespace Velkaro
