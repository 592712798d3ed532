/*
 * Sends a key to a target device with a comment and an optional base64 thumbnail, posting to
 * "key/push" with the key and target as encoded path segments. The push counts as delivered only
 * when the 200 answer names "received_device_id". Otherwise an ERROR_SEND_KEY_FAILED event is
 * posted and request returns 0.
 */
#include "velkaro/service/PushKeyTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/TextCodec.h"

namespace Velkaro {

PushKeyTask::PushKeyTask(std::wstring key, std::string targetDeviceId, std::wstring comment,
                         const std::vector<unsigned char>& thumbnail)
    : m_key(std::move(key)), m_target(std::move(targetDeviceId)), m_comment(std::move(comment))
{
    // An empty thumbnail leaves m_thumbnail empty, and that empty string is what request puts
    // under "thumbnail".
    if (!thumbnail.empty())
        m_thumbnail = base64Encode(thumbnail.data(), thumbnail.size());
}

// Null pointers become empty strings, and a null thumbnail or a length of zero or less leaves no
// thumbnail.
PushKeyTask::PushKeyTask(const wchar_t* key, const char* targetDeviceId, const wchar_t* comment,
                         const void* thumbnail, int length)
    : m_key(key ? key : L""), m_target(targetDeviceId ? targetDeviceId : ""),
      m_comment(comment ? comment : L"")
{
    if (thumbnail && length > 0)
        m_thumbnail = base64Encode(thumbnail, static_cast<size_t>(length));
}

PushKeyTask::~PushKeyTask()
{
    stopAndJoin();
}

const char* PushKeyTask::codeName(int code) const
{
    if (code == ERROR_SEND_KEY_FAILED)
        return "ERROR_SEND_KEY_FAILED";
    return AuthBaseTask::codeName(code);
}

boost::any PushKeyTask::getValue(int key) const
{
    if (key == 256)
        return m_result;
    return AuthBaseTask::getValue(key);
}

const void* PushKeyTask::getValueAddress(int key) const
{
    if (key == 256)
        return &m_result;
    return AuthBaseTask::getValueAddress(key);
}

int PushKeyTask::request()
{
    Json::Value body(Json::objectValue);
    Json::Value answer;
    jsonSetString(body, "comment", toUtf8(m_comment));
    jsonSetString(body, "thumbnail", m_thumbnail);
    // The target's id is a path segment like the key: encoded, so an id the
    // service hands out cannot reach another path.
    const int status = requestWithRetry(
        makeUrlWithArgs("key/push", urlEncodeW(m_key), urlEncode(m_target)), body, answer);
    if (status != 200)
        return status;
    // A 200 answer that is not an object, or that lacks the field, is not a delivery.
    if (answer.isObject() && answer.isMember("received_device_id"))
        return 200;
    postEvent(ERROR, ERROR_SEND_KEY_FAILED);
    // 0 rather than a status: the failure is told by the event just posted.
    return 0;
}

} // namespace Velkaro
