#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

class QObject;
class QSettings;

// The program's one settings store: "config.ini" in the "config" folder of the
// data folder, one getter and setter per key with its fixed default, plus the
// per-user registry values, the start count and the console flag of the log.
//
// Core task threads read it through the task bridge's options object while
// the GUI thread writes it, so every access to the settings object is
// serialised here.
class GlobalConfig
{
public:
    static constexpr const char* KeyProfile = "PROFILE";
    static constexpr const char* KeyDevId = "DEVID";
    static constexpr const char* KeyDevPassword = "DEVPASSWORD";
    static constexpr const char* KeyUserId = "USERID";
    static constexpr const char* KeyUserPassword = "USERPASSWORD";
    static constexpr const char* KeyRecvPath = "RECVPATH";
    static constexpr const char* KeyMySharePathList = "MYSHAREPATHLIST";
    static constexpr const char* KeyMySharePath = "MYSHAREPATH";
    static constexpr const char* KeyMySharePathName = "MYSHAREPATHNAME";
    static constexpr const char* KeyApiUrl = "APIURL";
    static constexpr const char* KeyPushUrl = "PUSHURL";
    static constexpr const char* KeyOverwriteFlag = "OVERWRITEFLAG";
    static constexpr const char* KeyPreserveFileTimeFlag = "PRESERVEFILETIMEFLAG";
    static constexpr const char* KeyDeskDiscoverFlag = "DESKDISCOVERFLAG";
    static constexpr const char* KeyFirstStartedFlag = "FIRSTSTARTEDFLAG";
    static constexpr const char* KeyEnableTray = "ENABLETRAY";
    static constexpr const char* KeyEnableContext = "ENABLECONTEXT";
    static constexpr const char* KeySelectFilePath = "SELECTFILEPATH";
    static constexpr const char* KeyUpdateUrl = "UPDATEURL";
    static constexpr const char* KeyFileLog = "FILELOG";
    static constexpr const char* KeyLastUserPutName = "LASTUSERPUTNAME";
    static constexpr const char* KeyUuid = "UUID";
    static constexpr const char* KeyNotiPopup = "NOTIPOPUP";
    static constexpr const char* KeyFirstInitPeerDevTable = "FIRSTINITPEERDEVTABLE";
    static constexpr const char* KeyAddDeviceShareLinkKey = "ADDDEVICESHARELINKKEY";
    static constexpr const char* KeyFirstFirewallCheck = "FIRSTFIREWALLCHECK";
    static constexpr const char* KeyDontShowFirewallAsk = "DONTSHOWFIREWALLASK";
    static constexpr const char* KeyRunCount = "RUNCOUNT";
    static constexpr const char* KeyUseIeProxy = "USE_IE_PROXY";
    static constexpr const char* KeyShareLinkTermsAccepted = "SHARELINK_TERMS_ACCEPTED";
    static constexpr const char* KeyProxyUsername = "PROXY_USERNAME";
    static constexpr const char* KeyProxyPassword = "PROXY_PASSWORD";
    static constexpr const char* KeyAnalyticsUrl = "ANALYTICSURL";
    static constexpr const char* KeyAnalyticsTrackingId = "ANALYTICSTRACKINGID";
    static constexpr const char* KeyPingUrl = "PINGURL";
    static constexpr const char* KeyPingCredential = "PINGCREDENTIAL";
    static constexpr const char* KeyApiKey = "APIKEY";
    static constexpr const char* KeyPartnerUrl = "PARTNERURL";
    static constexpr const char* RawKeyPrefix = "raw_";

    // Defaults of the service addresses (the updater uses the same update URL).
    static constexpr const char* DefaultApiUrl = "https://api.parcelora.example/api/v1/";
    static constexpr const char* DefaultPushUrl = "https://push.parcelora.example/push/v1/";
    static constexpr const char* DefaultUpdateUrl =
        "https://update.parcelora.example/desktop/windows/version.php";
    // The analytics service (hits go to "/collect" below it) and its tracking
    // id; the partner's conversion pixel (pings go to "/" below it) and the
    // credential pings are signed with, which is never sent.
    static constexpr const char* DefaultAnalyticsUrl = "https://analytics.parcelora.example";
    static constexpr const char* DefaultAnalyticsTrackingId = "UA-90715263-41";
    static constexpr const char* DefaultPingUrl = "https://pixel.partner.example";
    static constexpr const char* DefaultPingCredential = "RV6VJcPZ2bBQH73Ft0PaKT0ntCjAMntq";
    // The key the service knows this program by, and the partner cloud's
    // link-sharing server.
    static constexpr const char* DefaultApiKey = "5f0c3e9a7d2b4c18a6e1f47b9d03c2e8";
    static constexpr const char* DefaultPartnerUrl = "https://share.partner.example";
    // The service's web site: terms, password reset, help and download pages.
    static constexpr const char* WebSiteUrl = "https://www.parcelora.example";

    // The program's per-user registry key (current user).
    static constexpr const char* RegistryKey = "SOFTWARE\\Tolquin\\Parcelora";

    static GlobalConfig* instance();
    // Deletes the settings object first, which writes pending changes.
    static void deleteInstance();
    virtual ~GlobalConfig();

    // Opens "config.ini" and does the start-up bookkeeping. Until it has run,
    // getters give the defaults and setters are lost.
    void init();

    QString getProfile() const;
    void setProfile(const QString& profile);
    QString getDevId() const;
    void setDevId(const QString& devId);
    QString getDevPassword() const;
    void setDevPassword(const QString& password);
    // DEVID and DEVPASSWORD together, in one step under the store's lock, so
    // that no reader sees the id of one registration with the password of
    // another.
    void setDevice(const QString& devId, const QString& password);
    QString getUserId() const;
    void setUserId(const QString& userId);
    void removeUserId();
    QString getUserPassword() const;
    void setUserPassword(const QString& password);
    void removeUserPassword();
    bool hasUserAccount() const;
    // Creates the home folder's "Downloads" when missing, whatever is stored.
    QString getRecvPath() const;
    void setRecvPath(const QString& path);
    QString getApiUrl() const;
    void setApiUrl(const QString& url);
    QString getPushUrl() const;
    void setPushUrl(const QString& url);
    QString getApiKey() const;
    void setApiKey(const QString& key);
    QString getPartnerUrl() const;
    void setPartnerUrl(const QString& url);
    bool getOverwriteFlag() const;
    void setOverwriteFlag(bool on);
    bool getPreserveFileTimeFlag() const;
    void setPreserveFileTimeFlag(bool on);
    bool getDeskDiscoverFlag() const;
    void setDeskDiscoverFlag(bool on);
    bool getFirstStartedFlag() const;
    void setFirstStartedFlag(bool on);
    void markFirstStarted();
    bool getEnableTray() const;
    void setEnableTray(bool on);
    bool getEnableContext() const;
    void setEnableContext(bool on);
    QString getSelectFilePath() const;
    void setSelectFilePath(const QString& path);
    QString getUpdateUrl() const;
    QString getAnalyticsUrl() const;
    QString getAnalyticsTrackingId() const;
    QString getPingUrl() const;
    QString getPingCredential() const;
    bool getFileLog() const;
    void setFileLog(bool on);
    QString getLastUserPutName() const;
    void setLastUserPutName(const QString& name);
    // Made and stored once, when the stored text is empty.
    QString getUuid();
    bool getNotiPopup() const;
    void setNotiPopup(bool on);
    bool getFirstInitPeerDevTable() const;
    void setFirstInitPeerDevTable(bool on);
    bool getAddDeviceShareLinkKey() const;
    void setAddDeviceShareLinkKey(bool on);
    bool getDontShowFirewallAsk() const;
    void setDontShowFirewallAsk(bool on);
    int getRunCount() const;
    void setRunCount(int count);
    void increaseRunCount();
    bool getUseIeProxy() const;
    void setUseIeProxy(bool on);
    bool getShareLinkTermsAccepted() const;
    void setShareLinkTermsAccepted(bool on);
    QString getProxyUsername() const;
    void setProxyUsername(const QString& name);
    QString getProxyPassword() const;
    void setProxyPassword(const QString& password);
    QString getRawValue(const QString& name) const;
    void setRawValue(const QString& name, const QString& value);

    // Registry values: "" when absent.
    QString getExePath() const;
    QString getIronUuid() const;
    // Writes "datapath" when the key has no value of that exact name.
    void initDataPath();

    bool getLunchOnBoot() const;
    void setLunchOnBoot(bool enabled);

    bool isConsole() const;
    void setConsole(bool console);

    // The file behind the settings (empty before init).
    QString configFilePath() const;

private:
    GlobalConfig();

    QVariant readValue(const QString& key, const QVariant& fallback) const;
    void writeValue(const QString& key, const QVariant& value);
    void removeValue(const QString& key);
    void forgetUnusableRecvPath();
    QString readPassword(const char* key) const;
    void writePassword(const char* key, const QString& password);
    QString readRegistry(const QString& name) const;
    static QString defaultRecvPath();

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    // Writes the settings' pending changes from the event loop under m_mutex.
    std::unique_ptr<QObject> m_writer;
    std::atomic<bool> m_console{false};

    static std::mutex s_instanceMutex;
    static std::unique_ptr<GlobalConfig> s_instance;
};
