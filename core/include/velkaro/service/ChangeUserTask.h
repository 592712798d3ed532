#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>

namespace Velkaro {

// Changes the logged-in account's password and/or name; an empty value is
// left as it is. A new password also becomes the shared credential's.
class ChangeUserTask : public AuthBaseTask
{
public:
    ChangeUserTask(std::string password, std::wstring userName);
    ~ChangeUserTask() override;

    bool requiresLogin() const override { return true; }

protected:
    int request() override;
    const char* taskName() const override { return "task_change_user"; }

private:
    std::string m_password;
    std::wstring m_userName;
};

} // namespace Velkaro
