/*
 * A lazily built process singleton guarded by s_instanceMutex. The credential record inside it is
 * built once, under m_mutex, from the settings, and saveDevice writes the record's device fields
 * back under a separate lock.
 */
#include "DeviceCredentialHolder.h"

#include "CoreText.h"
#include "GlobalConfig.h"

std::mutex DeviceCredentialHolder::s_instanceMutex;
std::unique_ptr<DeviceCredentialHolder> DeviceCredentialHolder::s_instance;

DeviceCredentialHolder* DeviceCredentialHolder::instance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance.reset(new DeviceCredentialHolder());
    return s_instance.get();
}

void DeviceCredentialHolder::deleteInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    s_instance.reset();
}

DeviceCredential* DeviceCredentialHolder::credential()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Built only on the first call, so later changes to the stored device id or password are not
    // read again; the pointer returned stays valid until deleteInstance.
    if (!m_credential) {
        GlobalConfig* config = GlobalConfig::instance();
        m_credential = std::make_unique<DeviceCredential>(
            CoreText::toUtf8(config->getDevId()), CoreText::toUtf8(config->getDevPassword()));
    }
    return m_credential.get();
}

void DeviceCredentialHolder::saveDevice()
{
    // credential() takes and releases m_mutex before m_saveMutex is locked, so the two locks are
    // never held together.
    DeviceCredential* record = credential();
    std::lock_guard<std::mutex> lock(m_saveMutex);
    const DeviceCredential::Snapshot now = record->snapshot();
    GlobalConfig::instance()->setDevice(CoreText::fromUtf8(now.deviceId),
                                        CoreText::fromUtf8(now.devicePassword));
}
