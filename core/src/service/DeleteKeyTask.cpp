/*
 * Deletes a key on the service by posting its URL-encoded name as a path argument. A 404 answer is
 * reported as ERROR_NO_EXIST_KEY, which codeName turns into text.
 */
#include "velkaro/service/DeleteKeyTask.h"

#include "velkaro/runtime/Codecs.h"

namespace Velkaro {

DeleteKeyTask::DeleteKeyTask(std::wstring key) : m_key(std::move(key)) {}

// A null key becomes an empty one.
DeleteKeyTask::DeleteKeyTask(const wchar_t* key) : m_key(key ? key : L"") {}

DeleteKeyTask::~DeleteKeyTask()
{
    stopAndJoin();
}

const char* DeleteKeyTask::codeName(int code) const
{
    if (code == ERROR_NO_EXIST_KEY)
        return "ERROR_NO_EXIST_KEY";
    return AuthBaseTask::codeName(code);
}

int DeleteKeyTask::request()
{
    const int status = post(makeUrlWithArg("key/delete", urlEncodeW(m_key)));
    if (status == 404)
        postEvent(ERROR, ERROR_NO_EXIST_KEY);
    return status;
}

} // namespace Velkaro
