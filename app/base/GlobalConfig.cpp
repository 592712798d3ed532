/*
 * Keeps the INI settings behind one mutex. Every getter and setter takes that mutex, and so does
 * an event filter that performs QSettings' deferred save, so writes from other threads never race
 * the save. instance() creates the object and init() must run next: it readies the owner-only
 * config file, opens QSettings, installs the filter, then does the start-up bookkeeping. Passwords
 * pass through PasswordEncoder. Registry reads, the launch-at-boot flag and the console flag
 * bypass both the settings and the lock. Before init, every read yields its fallback and every
 * write is dropped.
 */
#include "GlobalConfig.h"

#include "CachePath.h"
#include "LunchOnBoot.h"
#include "PasswordEncoder.h"
#include "PathProbe.h"
#include "WritablePathChecker.h"

#include <platform/RegistryStore.h>
#include <platform/SystemEnvironment.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <QUuid>

namespace {

// Owner-only rights: read, write and enter for the folder, read and write for the file.
const QFileDevice::Permissions OwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The settings hold the device and account passwords: the folder and the file
// are closed to other users. The file is made before QSettings writes it,
// because QSettings replaces a file keeping its permissions.
void prepareConfigFile(const QString& folder, const QString& file)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, OwnerFolder);
    QFile config(file);
    // Creates an empty file only when none exists; append mode would not truncate one in any case.
    if (!config.exists() && config.open(QIODevice::WriteOnly | QIODevice::Append))
        config.close();
    // Runs on every init, so a file whose rights were loosened earlier is closed again.
    QFile::setPermissions(file, OwnerFile);
}

// QSettings writes pending changes when its update request reaches the
// event loop. That write touches state that setters on other threads change
// too, so it is done here, under the same lock as every other access.
class SettingsWriter : public QObject
{
public:
    // Holds references only: the mutex and the settings must outlive the filter, which the
    // destructor and init ensure by resetting the settings before the writer.
    SettingsWriter(QMutex& mutex, QSettings& settings) : m_mutex(mutex), m_settings(settings) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Other events on the settings pass through untouched. Returning true for UpdateRequest
        // stops QSettings from handling it itself, so the save happens only here, under the lock.
        if (watched != &m_settings || event->type() != QEvent::UpdateRequest)
            return false;
        QMutexLocker lock(&m_mutex);
        m_settings.sync();
        return true;
    }

private:
    QMutex& m_mutex;
    QSettings& m_settings;
};

} // namespace

std::mutex GlobalConfig::s_instanceMutex;
std::unique_ptr<GlobalConfig> GlobalConfig::s_instance;

GlobalConfig* GlobalConfig::instance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance.reset(new GlobalConfig());
    return s_instance.get();
}

void GlobalConfig::deleteInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    s_instance.reset();
}

GlobalConfig::GlobalConfig() = default;

GlobalConfig::~GlobalConfig()
{
    QMutexLocker lock(&m_mutex);
    // The settings go first, writing pending changes while the filter they reference still exists.
    // Holding the lock keeps other threads' getters from using a half-destroyed object.
    m_settings.reset();
    m_writer.reset();
}

void GlobalConfig::init()
{
    const QString folder = CachePath::instance()->getPath() + QStringLiteral("/config");
    const QString file = folder + QStringLiteral("/config.ini");
    // Must precede the QSettings constructor so that the file it opens already carries owner-only
    // rights.
    prepareConfigFile(folder, file);
    {
        QMutexLocker lock(&m_mutex);
        // A repeated init destroys the previous settings object, saving its changes, before the
        // new one opens.
        m_settings.reset();
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
        m_writer = std::make_unique<SettingsWriter>(m_mutex, *m_settings);
        m_settings->installEventFilter(m_writer.get());
    }

    // Each of these takes the lock on its own and would be dropped if run before the settings
    // exist.
    initDataPath();
    // Reset to false on every start, so the getter's default of true only shows before init.
    setAddDeviceShareLinkKey(false);
    markFirstStarted();
    increaseRunCount();
    // Last, because its answer may arrive later through PathProbe.
    forgetUnusableRecvPath();
}

void GlobalConfig::forgetUnusableRecvPath()
{
    const QString path = getRecvPath();
    if (WritablePathChecker::instance()->isProtected(path)) {
        // A protected folder is forgotten at once, so getRecvPath falls back to the home
        // "Downloads".
        removeValue(key(KeyRecvPath));
        return;
    }
    // A receive folder on a drive that does not answer holds no start; the
    // answer that comes late forgets only the folder it was asked about.
    PathProbe::ask([path] { return WritablePathChecker::isWritableFolder(path); }, m_writer.get(),
                   [this, path](bool usable) {
                       // If the user chose /data/in after the start asked about /mnt/x, a late
                       // "not usable" for /mnt/x leaves /data/in in place.
                       if (!usable && getRecvPath() == path)
                           removeValue(key(KeyRecvPath));
                   });
}

QString GlobalConfig::configFilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings ? m_settings->fileName() : QString();
}

QVariant GlobalConfig::readValue(const QString& name, const QVariant& fallback) const
{
    QMutexLocker lock(&m_mutex);
    // The fallback answers both before init and when the key is absent.
    return m_settings ? m_settings->value(name, fallback) : fallback;
}

void GlobalConfig::writeValue(const QString& name, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    // Silently lost before init.
    if (m_settings)
        m_settings->setValue(name, value);
}

void GlobalConfig::removeValue(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (m_settings)
        m_settings->remove(name);
}

QString GlobalConfig::readPassword(const char* name) const
{
    // An absent key passes an empty string to the decoder.
    return PasswordEncoder::instance()->decode(readValue(key(name), QString()).toString());
}

void GlobalConfig::writePassword(const char* name, const QString& password)
{
    writeValue(key(name), PasswordEncoder::instance()->encode(password));
}

QString GlobalConfig::getProfile() const
{
    // The user domain is fetched on every call, even when PROFILE is stored, since it is built as
    // the fallback argument.
    return readValue(key(KeyProfile), Platform::SystemEnvironment::current().userDomain())
        .toString();
}

void GlobalConfig::setProfile(const QString& profile)
{
    writeValue(key(KeyProfile), profile);
}

QString GlobalConfig::getDevId() const
{
    return readValue(key(KeyDevId), QString()).toString();
}

void GlobalConfig::setDevId(const QString& devId)
{
    writeValue(key(KeyDevId), devId);
}

QString GlobalConfig::getDevPassword() const
{
    return readPassword(KeyDevPassword);
}

void GlobalConfig::setDevPassword(const QString& password)
{
    writePassword(KeyDevPassword, password);
}

void GlobalConfig::setDevice(const QString& devId, const QString& password)
{
    // Encoding runs before the lock is taken, so the lock covers only the two writes.
    const QString stored = PasswordEncoder::instance()->encode(password);
    QMutexLocker lock(&m_mutex);
    if (!m_settings)
        return;
    m_settings->setValue(key(KeyDevId), devId);
    m_settings->setValue(key(KeyDevPassword), stored);
}

QString GlobalConfig::getUserId() const
{
    return readValue(key(KeyUserId), QString()).toString();
}

void GlobalConfig::setUserId(const QString& userId)
{
    writeValue(key(KeyUserId), userId);
}

void GlobalConfig::removeUserId()
{
    removeValue(key(KeyUserId));
}

QString GlobalConfig::getUserPassword() const
{
    return readPassword(KeyUserPassword);
}

void GlobalConfig::setUserPassword(const QString& password)
{
    writePassword(KeyUserPassword, password);
}

void GlobalConfig::removeUserPassword()
{
    removeValue(key(KeyUserPassword));
}

bool GlobalConfig::hasUserAccount() const
{
    // Both values must be non-empty; an empty decoded password counts as no account.
    return !getUserPassword().isEmpty() && !getUserId().isEmpty();
}

QString GlobalConfig::defaultRecvPath()
{
    const QString path = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(path);
    return path;
}

QString GlobalConfig::getRecvPath() const
{
    // defaultRecvPath runs, and may create a folder, before the stored value is even looked at.
    return readValue(key(KeyRecvPath), defaultRecvPath()).toString();
}

void GlobalConfig::setRecvPath(const QString& path)
{
    writeValue(key(KeyRecvPath), path);
}

QString GlobalConfig::getApiUrl() const
{
    return readValue(key(KeyApiUrl), QString::fromLatin1(DefaultApiUrl)).toString();
}

void GlobalConfig::setApiUrl(const QString& url)
{
    writeValue(key(KeyApiUrl), url);
}

QString GlobalConfig::getPushUrl() const
{
    return readValue(key(KeyPushUrl), QString::fromLatin1(DefaultPushUrl)).toString();
}

void GlobalConfig::setPushUrl(const QString& url)
{
    writeValue(key(KeyPushUrl), url);
}

QString GlobalConfig::getApiKey() const
{
    return readValue(key(KeyApiKey), QString::fromLatin1(DefaultApiKey)).toString();
}

void GlobalConfig::setApiKey(const QString& apiKey)
{
    writeValue(key(KeyApiKey), apiKey);
}

QString GlobalConfig::getPartnerUrl() const
{
    return readValue(key(KeyPartnerUrl), QString::fromLatin1(DefaultPartnerUrl)).toString();
}

void GlobalConfig::setPartnerUrl(const QString& url)
{
    writeValue(key(KeyPartnerUrl), url);
}

bool GlobalConfig::getOverwriteFlag() const
{
    return readValue(key(KeyOverwriteFlag), false).toBool();
}

void GlobalConfig::setOverwriteFlag(bool on)
{
    writeValue(key(KeyOverwriteFlag), on);
}

bool GlobalConfig::getPreserveFileTimeFlag() const
{
    return readValue(key(KeyPreserveFileTimeFlag), true).toBool();
}

void GlobalConfig::setPreserveFileTimeFlag(bool on)
{
    writeValue(key(KeyPreserveFileTimeFlag), on);
}

bool GlobalConfig::getDeskDiscoverFlag() const
{
    return readValue(key(KeyDeskDiscoverFlag), true).toBool();
}

void GlobalConfig::setDeskDiscoverFlag(bool on)
{
    writeValue(key(KeyDeskDiscoverFlag), on);
}

bool GlobalConfig::getFirstStartedFlag() const
{
    return readValue(key(KeyFirstStartedFlag), false).toBool();
}

void GlobalConfig::setFirstStartedFlag(bool on)
{
    writeValue(key(KeyFirstStartedFlag), on);
}

void GlobalConfig::markFirstStarted()
{
    QMutexLocker lock(&m_mutex);
    // Checked and written under one lock; a stored true is not rewritten.
    if (m_settings && !m_settings->value(key(KeyFirstStartedFlag), false).toBool())
        m_settings->setValue(key(KeyFirstStartedFlag), true);
}

bool GlobalConfig::getEnableTray() const
{
    return readValue(key(KeyEnableTray), true).toBool();
}

void GlobalConfig::setEnableTray(bool on)
{
    writeValue(key(KeyEnableTray), on);
}

bool GlobalConfig::getEnableContext() const
{
    return readValue(key(KeyEnableContext), true).toBool();
}

void GlobalConfig::setEnableContext(bool on)
{
    writeValue(key(KeyEnableContext), on);
}

QString GlobalConfig::getSelectFilePath() const
{
    return readValue(key(KeySelectFilePath), QDir::homePath()).toString();
}

void GlobalConfig::setSelectFilePath(const QString& path)
{
    writeValue(key(KeySelectFilePath), path);
}

QString GlobalConfig::getUpdateUrl() const
{
    return readValue(key(KeyUpdateUrl), QString::fromLatin1(DefaultUpdateUrl)).toString();
}

QString GlobalConfig::getAnalyticsUrl() const
{
    return readValue(key(KeyAnalyticsUrl), QString::fromLatin1(DefaultAnalyticsUrl)).toString();
}

QString GlobalConfig::getAnalyticsTrackingId() const
{
    return readValue(key(KeyAnalyticsTrackingId), QString::fromLatin1(DefaultAnalyticsTrackingId))
        .toString();
}

QString GlobalConfig::getPingUrl() const
{
    return readValue(key(KeyPingUrl), QString::fromLatin1(DefaultPingUrl)).toString();
}

QString GlobalConfig::getPingCredential() const
{
    return readValue(key(KeyPingCredential), QString::fromLatin1(DefaultPingCredential)).toString();
}

bool GlobalConfig::getFileLog() const
{
    return readValue(key(KeyFileLog), false).toBool();
}

void GlobalConfig::setFileLog(bool on)
{
    writeValue(key(KeyFileLog), on);
}

QString GlobalConfig::getLastUserPutName() const
{
    return readValue(key(KeyLastUserPutName), QString()).toString();
}

void GlobalConfig::setLastUserPutName(const QString& name)
{
    writeValue(key(KeyLastUserPutName), name);
}

QString GlobalConfig::getUuid()
{
    // Read and store under one lock: two threads asking at once must agree.
    QMutexLocker lock(&m_mutex);
    QString uuid = m_settings ? m_settings->value(key(KeyUuid)).toString() : QString();
    // An empty stored value counts as missing. Before init a new id is returned on each call and
    // none is kept, so two calls disagree.
    if (uuid.isEmpty()) {
        uuid = QUuid::createUuid().toString();
        if (m_settings)
            m_settings->setValue(key(KeyUuid), uuid);
    }
    return uuid;
}

bool GlobalConfig::getNotiPopup() const
{
    return readValue(key(KeyNotiPopup), true).toBool();
}

void GlobalConfig::setNotiPopup(bool on)
{
    writeValue(key(KeyNotiPopup), on);
}

bool GlobalConfig::getFirstInitPeerDevTable() const
{
    return readValue(key(KeyFirstInitPeerDevTable), false).toBool();
}

void GlobalConfig::setFirstInitPeerDevTable(bool on)
{
    writeValue(key(KeyFirstInitPeerDevTable), on);
}

bool GlobalConfig::getAddDeviceShareLinkKey() const
{
    return readValue(key(KeyAddDeviceShareLinkKey), true).toBool();
}

void GlobalConfig::setAddDeviceShareLinkKey(bool on)
{
    writeValue(key(KeyAddDeviceShareLinkKey), on);
}

bool GlobalConfig::getDontShowFirewallAsk() const
{
    return readValue(key(KeyDontShowFirewallAsk), false).toBool();
}

void GlobalConfig::setDontShowFirewallAsk(bool on)
{
    writeValue(key(KeyDontShowFirewallAsk), on);
}

int GlobalConfig::getRunCount() const
{
    return readValue(key(KeyRunCount), 0).toInt();
}

void GlobalConfig::setRunCount(int count)
{
    writeValue(key(KeyRunCount), count);
}

void GlobalConfig::increaseRunCount()
{
    QMutexLocker lock(&m_mutex);
    // Read, increment and write happen under one lock, so two concurrent calls starting from 4 end
    // at 6, not 5.
    if (m_settings)
        m_settings->setValue(key(KeyRunCount), m_settings->value(key(KeyRunCount), 0).toInt() + 1);
}

bool GlobalConfig::getUseIeProxy() const
{
    return readValue(key(KeyUseIeProxy), false).toBool();
}

void GlobalConfig::setUseIeProxy(bool on)
{
    writeValue(key(KeyUseIeProxy), on);
}

bool GlobalConfig::getShareLinkTermsAccepted() const
{
    return readValue(key(KeyShareLinkTermsAccepted), false).toBool();
}

void GlobalConfig::setShareLinkTermsAccepted(bool on)
{
    writeValue(key(KeyShareLinkTermsAccepted), on);
}

QString GlobalConfig::getProxyUsername() const
{
    return readValue(key(KeyProxyUsername), QString()).toString();
}

void GlobalConfig::setProxyUsername(const QString& name)
{
    writeValue(key(KeyProxyUsername), name);
}

QString GlobalConfig::getProxyPassword() const
{
    // The settings format keeps this password as it is typed; a value in
    // that form is taken as the password, and the next save scrambles it.
    const QString stored = readValue(key(KeyProxyPassword), QString()).toString();
    PasswordEncoder* encoder = PasswordEncoder::instance();
    return encoder->isEncoded(stored) ? encoder->decode(stored) : stored;
}

void GlobalConfig::setProxyPassword(const QString& password)
{
    // writePassword always encodes, so after any save the stored value is in encoded form.
    writePassword(KeyProxyPassword, password);
}

QString GlobalConfig::getRawValue(const QString& name) const
{
    // The prefix keeps these keys apart from the named ones: getRawValue("theme") reads
    // "raw_theme".
    return readValue(key(RawKeyPrefix) + name, QString()).toString();
}

void GlobalConfig::setRawValue(const QString& name, const QString& value)
{
    writeValue(key(RawKeyPrefix) + name, value);
}

QString GlobalConfig::readRegistry(const QString& name) const
{
    // A fresh registry object is made per call, outside m_mutex; a missing value or key gives an
    // empty string.
    return Platform::RegistryStore()
        .readString(Platform::RegistryStore::Hive::CurrentUser, key(RegistryKey), name)
        .value_or(QString());
}

QString GlobalConfig::getExePath() const
{
    return readRegistry(QStringLiteral("exepath"));
}

QString GlobalConfig::getIronUuid() const
{
    return readRegistry(QStringLiteral("ironUUID"));
}

void GlobalConfig::initDataPath()
{
    Platform::RegistryStore registry;
    const auto hive = Platform::RegistryStore::Hive::CurrentUser;
    // A "datapath" already present is kept even when it differs from the current data folder.
    if (registry.valueNames(hive, key(RegistryKey)).contains(QStringLiteral("datapath")))
        return;
    registry.writeString(hive, key(RegistryKey), QStringLiteral("datapath"),
                         CachePath::instance()->getPath() + QStringLiteral("/devinfo"));
}

bool GlobalConfig::getLunchOnBoot() const
{
    // Not stored in the settings file; the boot-launch helper owns this state.
    return LunchOnBoot::instance()->isEnabled();
}

void GlobalConfig::setLunchOnBoot(bool enabled)
{
    LunchOnBoot::instance()->setEnabled(enabled);
}

bool GlobalConfig::isConsole() const
{
    // Atomic, so it needs no mutex and works before init.
    return m_console.load();
}

void GlobalConfig::setConsole(bool console)
{
    m_console.store(console);
}
