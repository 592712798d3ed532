#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>

namespace Velkaro {

// Tells the service whether this device accepts or ignores a key pushed to it.
class ReplyPushKeyTask : public AuthBaseTask
{
public:
    ReplyPushKeyTask(std::wstring key, bool accept);
    ReplyPushKeyTask(const wchar_t* key, int accept);
    ~ReplyPushKeyTask() override;

protected:
    int request() override;
    const char* taskName() const override { return "task_reply_push_key"; }

private:
    std::wstring m_key;
    bool m_accept;
};

} // namespace Velkaro
