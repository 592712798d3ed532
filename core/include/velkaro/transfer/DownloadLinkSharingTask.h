#pragma once

#include "velkaro/transfer/DownloadTask.h"

#include <string>

namespace Velkaro {

// Downloads a key that leads to a share on the partner cloud instead of a
// transfer: the service's key search hands out the share's authorization,
// the partner's server registers this device, lists the share and serves its
// files, which arrive like those of any download (temporary files, numbered
// names on conflicts, nothing outside the download folder).
//
// The values that outlive a run (the key's authorization, the partner's
// tokens, the share server's address) are kept by the application through
// the option. They belong to the key they came from: the option also keeps
// that key, and values stored for another key are never used.
class DownloadLinkSharingTask : public DownloadTask
{
public:
    // Where the partner's registration server lives (the share server
    // defaults to the same host); a setting whose default is the partner's
    // production address.
    static constexpr const char* DefaultPartnerUrl = "https://share.partner.example";

    // Names of the values kept through the option.
    static constexpr const char* ValueAuthKey = "auth_key";
    static constexpr const char* ValueDeviceId = "device_id";
    static constexpr const char* ValueShareServer = "share_server";
    static constexpr const char* ValueRefreshToken = "refresh_token";
    static constexpr const char* ValueAccessToken = "access_token";
    static constexpr const char* ValuePartnerUid = "quorvel_uid";
    // The key (upper case) the other values belong to.
    static constexpr const char* ValueLinkKey = "link_key";

    class Option : public DownloadTask::Option
    {
    public:
        // The application's store for values that outlive the task; called
        // from the task's worker thread. The store lies outside the option
        // object, so both are const.
        virtual void setValue(const char* name, const std::string& value) const = 0;
        // Empty when the name was never stored.
        virtual std::string getValue(const char* name) const = 0;

    protected:
        ~Option() = default;
    };

    // The partner's side of the transfer: instead of exchanging states with a
    // transfer server, a "transfer" exchange registers with the partner when
    // needed, renews the access token when needed, and lists the share; its
    // files become the record's files, fetched in parallel without any of the
    // partner's headers.
    class LSTransferInfo : public TransferInfo
    {
    public:
        // The partner's answer code for a share it does not know.
        static constexpr const char* UnknownShareCode = "4000201016";

        LSTransferInfo();

        // The key's authorization, the option store and the key (upper case)
        // that stored values must belong to; loads the stored partner values.
        void setup(const std::string& authorization, const Option* option,
                   const std::string& linkKey);
        int login();
        int refreshAccessToken();
        std::string loadValue(const char* name) const;
        // Stores only while the option's values belong to this record's key.
        void storeValue(const char* name, const std::string& value) const;

        std::string exchangeFrom(const std::string& url, const std::wstring& key, const char* state,
                                 const FileSource& files) override;

    private:
        // One listing of the share; 200 with the files taken over, or the
        // status of the step that failed.
        int listShare(const std::wstring& key, bool& unknownShare);

        const Option* m_option = nullptr;
        std::string m_authorization;
        std::string m_shareServer;
        std::string m_refreshToken;
        std::string m_accessToken;
        std::string m_partnerUid;
        std::string m_extDid;
        std::string m_linkKey;
    };

    // An empty folder means the option's download folder.
    DownloadLinkSharingTask(const std::wstring& key, const std::wstring& destinationFolder);
    ~DownloadLinkSharingTask() override;

    void setOption(const BaseTask::Option* option) override;

    static void setPartnerUrl(const std::string& url);
    static std::string partnerUrl();
    // The key as the partner knows it: UTF-8, upper case.
    static std::string partnerKey(const std::wstring& key);

protected:
    const char* taskName() const override;
    int requestKey() override;
    bool transferFile(Transfer& transport, const std::string& url, FileState& file,
                      std::uint64_t offset) override;
    // A round starts every file again from its first byte: what arrived of
    // files that did not finish holds nothing a later run could go on from.
    bool keepsUnfinishedFiles() const override { return false; }

    const Option* option = nullptr;
    std::string authzKey;
    LSTransferInfo lsInfo;

private:
    // Makes the option's values belong to this task's key: the search's
    // authorization and device id, and no partner values of another key.
    void bindStoredValues(const std::string& linkKey);
};

} // namespace Velkaro
