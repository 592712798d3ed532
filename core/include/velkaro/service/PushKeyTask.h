#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>
#include <vector>

namespace Velkaro {

// Pushes a key to another device, so it shows up there without typing. An
// optional comment and thumbnail travel with it.
class PushKeyTask : public AuthBaseTask
{
public:
    enum PushKeyCode
    {
        ERROR_SEND_KEY_FAILED = (ERROR << 8) | 10,
    };

    // The recipient's reply. The push does not wait for one, so the result is
    // always NoReply.
    enum PushResult
    {
        Accepted = 0,
        Ignored = 1,
        NoReply = 2,
    };

    PushKeyTask(std::wstring key, std::string targetDeviceId, std::wstring comment,
                const std::vector<unsigned char>& thumbnail);
    PushKeyTask(const wchar_t* key, const char* targetDeviceId, const wchar_t* comment,
                const void* thumbnail, int length);
    ~PushKeyTask() override;

    const char* codeName(int code) const override;
    // 256: the PushResult.
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_push_key"; }

private:
    std::wstring m_key;
    std::string m_target;
    std::wstring m_comment;
    // Base64 of the JPEG bytes; empty without a thumbnail.
    std::string m_thumbnail;
    PushResult m_result = NoReply;
};

} // namespace Velkaro
