#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>

namespace Velkaro {

// Withdraws a key this device created, so nobody can use it any more.
class DeleteKeyTask : public AuthBaseTask
{
public:
    enum DeleteKeyCode
    {
        ERROR_NO_EXIST_KEY = (ERROR << 8) | 10,
    };

    explicit DeleteKeyTask(std::wstring key);
    explicit DeleteKeyTask(const wchar_t* key);
    ~DeleteKeyTask() override;

    const char* codeName(int code) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_delete_key"; }

private:
    std::wstring m_key;
};

} // namespace Velkaro
