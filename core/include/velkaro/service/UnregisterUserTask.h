#pragma once

#include "velkaro/rest/AuthBaseTask.h"

namespace Velkaro {

// Deletes the logged-in account, confirmed with its password; the shared
// credential then forgets the user.
class UnregisterUserTask : public AuthBaseTask
{
public:
    UnregisterUserTask() = default;
    ~UnregisterUserTask() override;

    bool requiresLogin() const override { return true; }

protected:
    int request() override;
    const char* taskName() const override { return "task_unregister_user"; }
};

} // namespace Velkaro
