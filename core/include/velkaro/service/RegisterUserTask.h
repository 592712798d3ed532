#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>

namespace Velkaro {

// Creates a user account. The account is not logged in by this task; the
// service's refusals come back as the error codes below.
class RegisterUserTask : public AuthBaseTask
{
public:
    enum RegisterCode
    {
        ERROR_EXIST_USER_ID = (ERROR << 8) | 10,
        ERROR_EXIST_USER_EMAIL = (ERROR << 8) | 11,
        ERROR_INVALID_USER_ID = (ERROR << 8) | 12,
        ERROR_INVALID_USER_PASSWORD = (ERROR << 8) | 13,
    };

    RegisterUserTask(std::string userId, std::string password, std::wstring userName);
    ~RegisterUserTask() override;

    const char* codeName(int code) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_register_user"; }

private:
    std::string m_userId;
    std::string m_password;
    std::wstring m_userName;
};

} // namespace Velkaro
