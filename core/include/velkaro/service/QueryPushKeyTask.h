#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velkaro {

// Looks up a key that was pushed to this device: what it offers and who sent
// it.
class QueryPushKeyTask : public AuthBaseTask
{
public:
    enum QueryPushKeyCode
    {
        ERROR_NO_EXIST_KEY = (ERROR << 8) | 10,
    };

    struct KeyInfo
    {
        std::wstring key;
        int expiresTime = 0;
        int fileNumber = 0;
        uint64_t fileSize = 0;
        std::wstring comment;
        // The decoded thumbnail image.
        std::vector<unsigned char> thumbnail;
        int sentTime = 0;
        // The sender.
        std::string deviceId;
        std::string deviceName;
        std::wstring profileName;
        std::string osType;
    };

    explicit QueryPushKeyTask(std::wstring key);
    explicit QueryPushKeyTask(const wchar_t* key);
    ~QueryPushKeyTask() override;

    const char* codeName(int code) const override;
    // 256: the KeyInfo.
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_query_push_key"; }

private:
    std::wstring m_key;
    KeyInfo m_info;
};

} // namespace Velkaro
