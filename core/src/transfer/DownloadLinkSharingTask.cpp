#include "velkaro/transfer/DownloadLinkSharingTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/TextCodec.h"

#include <boost/algorithm/string/replace.hpp>

#include <mutex>

namespace Velkaro {

namespace {

std::mutex g_partnerMutex;
std::string g_partnerUrl = DownloadLinkSharingTask::DefaultPartnerUrl;

} // namespace

DownloadLinkSharingTask::DownloadLinkSharingTask(const std::wstring& key,
                                                 const std::wstring& destinationFolder)
    : DownloadTask(&lsInfo, key, destinationFolder)
{
    skipIdentical = false;
    // The sharer's device id authorises the partner download with the key.
    serverInfo().maskInLog("device_id");
}

DownloadLinkSharingTask::~DownloadLinkSharingTask()
{
    // The worker uses lsInfo, which goes before the base classes do.
    stopAndJoin();
}

void DownloadLinkSharingTask::setPartnerUrl(const std::string& url)
{
    std::string trimmed = url;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    std::lock_guard<std::mutex> lock(g_partnerMutex);
    g_partnerUrl = trimmed;
}

std::string DownloadLinkSharingTask::partnerUrl()
{
    std::lock_guard<std::mutex> lock(g_partnerMutex);
    return g_partnerUrl;
}

std::string DownloadLinkSharingTask::partnerKey(const std::wstring& key)
{
    std::string text = toUtf8(key);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void DownloadLinkSharingTask::setOption(const BaseTask::Option* option)
{
    DownloadTask::setOption(option);
    // Every round lists the share and fetches its files afresh, so there is
    // no "query" step and an existing file is never taken as received.
    skipIdentical = false;
    this->option = dynamic_cast<const Option*>(option);
}

const char* DownloadLinkSharingTask::taskName() const
{
    return "download_linksharing";
}

void DownloadLinkSharingTask::bindStoredValues(const std::string& linkKey)
{
    // Unbound first, so that a run cut off half-way leaves nothing that
    // looks like it belongs to either key.
    option->setValue(ValueLinkKey, std::string());
    option->setValue(ValueAuthKey, authzKey);
    option->setValue(ValueDeviceId, peerDeviceId);
    for (const char* name :
         {ValueShareServer, ValueRefreshToken, ValueAccessToken, ValuePartnerUid})
        option->setValue(name, std::string());
    option->setValue(ValueLinkKey, linkKey);
}

int DownloadLinkSharingTask::requestKey()
{
    postEvent(PREPARING, PREPARING_REQUEST_KEY, nullptr);
    // A run before this one may have left another key's values here; only
    // the store and the key search say what belongs to this key.
    authzKey.clear();
    peerDeviceId.clear();
    const std::string linkKey = partnerKey(key);
    // Values stored for another key are not this key's.
    const bool bound = option && option->getValue(ValueLinkKey) == linkKey;
    if (bound) {
        authzKey = option->getValue(ValueAuthKey);
        peerDeviceId = option->getValue(ValueDeviceId);
    }

    if (authzKey.empty()) {
        std::string encoded = urlEncodeW(key);
        boost::algorithm::replace_all(encoded, "+", "%20");
        Json::Value answer;
        const int status = postForResponse(makeUrlWithArg("key/search", encoded), answer);
        if (status == 404 || (status == 200 && !jsonGetBool(answer, "is_link_sharing", false))) {
            postEvent(ERROR, ERROR_NO_EXIST_KEY, nullptr);
            return 404;
        }
        // Without an answer there is no authorization to go on with.
        if (status != 200)
            return status;
        authzKey = jsonGetString(answer, "authz_key", "");
        peerDeviceId = jsonGetString(answer, "device_id", "");
        if (option)
            bindStoredValues(linkKey);
    }

    mode = MODE_UPLOAD;
    lsInfo.setup(authzKey, option, linkKey);
    postEvent(PREPARING, PREPARING_UPDATED_KEY, &key);
    return 200;
}

bool DownloadLinkSharingTask::transferFile(Transfer& transport, const std::string& url,
                                           FileState& file, std::uint64_t offset)
{
    {
        // A file that arrived whole in an earlier round is in place already,
        // or waits to be moved there; fetching it again would only leave a
        // second copy behind.
        std::lock_guard<std::mutex> lock(filesMutex());
        if (file.ended)
            return true;
    }
    return DownloadTask::transferFile(transport, url, file, offset);
}

} // namespace Velkaro
