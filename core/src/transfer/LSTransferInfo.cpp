#include "velkaro/rest/LocalDeviceInfo.h"
#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/transfer/DownloadLinkSharingTask.h"
#include "velkaro/transport/ActiveMultiHttp.h"

#include <uriparser/Uri.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cstring>

namespace Velkaro {

namespace {

// The partner's device and system types for this client, and its package.
constexpr int PartnerDeviceType = 5;
constexpr int PartnerOsType = 10;
constexpr const char* PackageVersion = "0.0.1";
constexpr const char* PackageCode = "001";
constexpr int DefaultSharePort = 443;

// The host of url, without port or brackets; empty when it does not parse.
std::string hostOf(const std::string& url)
{
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS)
        return {};
    std::string host;
    if (uri.hostText.first && uri.hostText.afterLast > uri.hostText.first)
        host.assign(uri.hostText.first, uri.hostText.afterLast);
    uriFreeUriMembersA(&uri);
    return host;
}

bool is(const char* state, const char* word)
{
    return std::strcmp(state, word) == 0;
}

} // namespace

DownloadLinkSharingTask::LSTransferInfo::LSTransferInfo() : TransferInfo(false)
{
    // What the partner hands out identifies and authorises this download.
    maskInLog("uid");
    maskInLog("device_id");
}

void DownloadLinkSharingTask::LSTransferInfo::setup(const std::string& authorization,
                                                    const Option* option,
                                                    const std::string& linkKey)
{
    m_option = option;
    m_linkKey = linkKey;
    m_shareServer = loadValue(ValueShareServer);
    m_refreshToken = loadValue(ValueRefreshToken);
    m_accessToken = loadValue(ValueAccessToken);
    m_partnerUid = loadValue(ValuePartnerUid);
    m_authorization = authorization;
}

std::string DownloadLinkSharingTask::LSTransferInfo::loadValue(const char* name) const
{
    return m_option ? m_option->getValue(name) : std::string();
}

void DownloadLinkSharingTask::LSTransferInfo::storeValue(const char* name,
                                                         const std::string& value) const
{
    // Another task may have bound the store to its own key meanwhile; then
    // these values must not end up under that key.
    if (m_option && m_option->getValue(ValueLinkKey) == m_linkKey)
        m_option->setValue(name, value);
}

int DownloadLinkSharingTask::LSTransferInfo::login()
{
    addHeader("Authorization", m_authorization);

    Json::Value user(Json::objectValue);
    const LocalDeviceInfo device;
    std::string uid = device.deviceUid();
    uid.erase(std::remove(uid.begin(), uid.end(), '-'), uid.end());
    jsonSetString(user, "ext_uid", uid);
    jsonSetString(user, "ext_did", m_extDid);
    user["ext_dvc_type"] = PartnerDeviceType;
    user["ext_os_type"] = PartnerOsType;
    Json::Value package(Json::objectValue);
    package["pv"] = PackageVersion;
    package["vc"] = PackageCode;
    Json::Value body(Json::objectValue);
    body["ext_user_info"] = user;
    body["pkg"] = package;

    const std::string partner = DownloadLinkSharingTask::partnerUrl();
    Json::Value answer;
    const int status = request(partner + "/register", body, answer, false);
    if (status != 200)
        return status;

    m_partnerUid = jsonGetString(answer, "uid", "");
    m_refreshToken = jsonGetString(answer, "refresh_token", "");
    m_accessToken = jsonGetString(answer, "access_token", "");
    const Json::Value& urls = answer.isObject() ? answer["urls"] : Json::Value::nullSingleton();
    if (urls.isArray() && !urls.empty() && urls[0].isObject()) {
        const Json::Value& server = urls[0];
        m_shareServer = (boost::format("%1%://%2%:%3%") % jsonGetString(server, "scheme", "https") %
                         jsonGetString(server, "address", hostOf(partner).c_str()) %
                         jsonGetInt(server, "port", DefaultSharePort))
                            .str();
    }
    storeValue(ValuePartnerUid, m_partnerUid);
    storeValue(ValueRefreshToken, m_refreshToken);
    storeValue(ValueAccessToken, m_accessToken);
    storeValue(ValueShareServer, m_shareServer);
    return status;
}

int DownloadLinkSharingTask::LSTransferInfo::refreshAccessToken()
{
    addHeader("Authorization", m_authorization);
    addHeader("Uid", m_partnerUid);
    addHeader("Refresh-Token", m_refreshToken);

    Json::Value body(Json::objectValue);
    Json::Value answer;
    const int status = request(m_shareServer + "/auth/v1/login", body, answer, false);
    if (status == 200) {
        m_accessToken = jsonGetString(answer, "access_token", "");
        storeValue(ValueAccessToken, m_accessToken);
    } else if (status == 400) {
        // The partner no longer knows the refresh token: log in afresh.
        m_partnerUid.clear();
        m_refreshToken.clear();
    }
    return status;
}

int DownloadLinkSharingTask::LSTransferInfo::listShare(const std::wstring& key, bool& unknownShare)
{
    addHeader("Authorization", m_authorization);
    addHeader("Uid", m_partnerUid);
    addHeader("Access-Token", m_accessToken);

    // The key is the user's typing: encoded, it can only ever name a share.
    std::string segment = urlEncode(DownloadLinkSharingTask::partnerKey(key));
    boost::algorithm::replace_all(segment, "+", "%20");
    Json::Value none(Json::objectValue);
    Json::Value answer;
    const int status = request(m_shareServer + "/download/" + segment, none, answer, true);

    unknownShare = jsonGetString(answer, "rcode", "") == UnknownShareCode;
    // Contents that are no list say nothing of the share's files.
    if (unknownShare || !answer.isObject() || !answer["contents"].isArray())
        return status == 200 ? 0 : status;

    std::vector<RemoteFile> listed;
    for (const Json::Value& item : answer["contents"]) {
        RemoteFile file;
        file.name = jsonGetWString(item, "name", L"");
        file.url = jsonGetString(item, "original", "");
        file.size = jsonGetUInt64(item, "size", 0);
        listed.push_back(std::move(file));
    }
    setAnsweredFiles(listed);
    // The partner's files go through its servers; the parts carry none of
    // its headers.
    auto transport = std::make_unique<ActiveMultiHttp>();
    transport->setServerRelay(true);
    setTransport(std::move(transport));
    return 200;
}

std::string DownloadLinkSharingTask::LSTransferInfo::exchangeFrom(const std::string&,
                                                                  const std::wstring& key,
                                                                  const char* state,
                                                                  const FileSource&)
{
    // "complete", "cancel" and "fail" concern nobody but this side.
    if (!is(state, StateTransfer) && !is(state, StateQuery))
        return state;

    // Neither the service's key nor its credentials go to the partner.
    setApiKey(std::string());
    if (DeviceCredential* task = taskCredential()) {
        m_extDid = task->deviceId();
        setCredential(nullptr);
    }
    clearAnsweredFiles();

    int status = 0;
    // A refused access token gets one more attempt, which renews it; without
    // it a stored token that expired would fail every later run.
    bool renewedAccess = false;
    for (int attempt = 0; attempt < 2 && !isCanceled(); ++attempt) {
        if (m_shareServer.empty() || m_partnerUid.empty() || m_refreshToken.empty()) {
            status = login();
            if (status != 200)
                continue;
        }
        if (m_accessToken.empty()) {
            status = refreshAccessToken();
            if (status != 200)
                continue;
        }
        bool unknownShare = false;
        status = listShare(key, unknownShare);
        if (unknownShare)
            return StateWrongKey;
        if (status == 200)
            return state;
        if (status == 401 && !renewedAccess) {
            renewedAccess = true;
            m_accessToken.clear();
            storeValue(ValueAccessToken, m_accessToken);
            --attempt;
        }
    }
    return StateFail;
}

} // namespace Velkaro
