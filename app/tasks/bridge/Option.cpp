/*
 * Each getter reads GlobalConfig or CachePath anew on every call and converts the value with
 * CoreText; the remaining getters return fixed answers. viewFor picks which BaseTask::Option base
 * the task receives from the task's dynamic type.
 */
#include "Option.h"

#include "CachePath.h"
#include "CoreText.h"
#include "GlobalConfig.h"

using CoreText::toUtf8;
using CoreText::toWide;

Option::~Option() = default;

// Upload is tested first, then download. The static casts select one of the three separate
// BaseTask::Option subobjects, so a download task gets the link sharing view, which also carries
// the DownloadTask options.
const Velkaro::BaseTask::Option* Option::viewFor(const Velkaro::BaseTask& task) const
{
    if (dynamic_cast<const Velkaro::UploadTask*>(&task))
        return static_cast<const Velkaro::UploadTask::Option*>(this);
    if (dynamic_cast<const Velkaro::DownloadTask*>(&task))
        return static_cast<const Velkaro::DownloadLinkSharingTask::Option*>(this);
    // Push listening and every other task read at most the authenticated
    // family, which each view offers.
    return static_cast<const Velkaro::PushListenerTask::Option*>(this);
}

std::string Option::apiUrl() const
{
    return toUtf8(GlobalConfig::instance()->getApiUrl());
}

bool Option::useProxy() const
{
    return GlobalConfig::instance()->getUseIeProxy();
}

std::string Option::proxyUser() const
{
    return toUtf8(GlobalConfig::instance()->getProxyUsername());
}

std::string Option::proxyPassword() const
{
    return toUtf8(GlobalConfig::instance()->getProxyPassword());
}

// Always empty: no push id is supplied to any task.
std::string Option::pushId() const
{
    return std::string();
}

std::wstring Option::profileName() const
{
    return toWide(GlobalConfig::instance()->getProfile());
}

bool Option::parallelTransfer() const
{
    return true;
}

// Fixed at 0, like secure below; neither is read from the settings.
int Option::timeout() const
{
    return 0;
}

int Option::secure() const
{
    return 0;
}

std::string Option::region() const
{
    return std::string();
}

bool Option::watch() const
{
    return true;
}

// The inverse of the overwrite setting: with overwrite on, a conflicting file is not renamed.
bool Option::renameOnConflict() const
{
    return !GlobalConfig::instance()->getOverwriteFlag();
}

bool Option::skipIdentical() const
{
    return true;
}

bool Option::keepFileTime() const
{
    return GlobalConfig::instance()->getPreserveFileTimeFlag();
}

std::wstring Option::downloadFolder() const
{
    return toWide(GlobalConfig::instance()->getRecvPath());
}

std::wstring Option::stateFolder() const
{
    return toWide(CachePath::instance()->getPath());
}

// Name and value cross as UTF-8 in both directions, here and in getValue.
void Option::setValue(const char* name, const std::string& value) const
{
    GlobalConfig::instance()->setRawValue(QString::fromUtf8(name), CoreText::fromUtf8(value));
}

std::string Option::getValue(const char* name) const
{
    return toUtf8(GlobalConfig::instance()->getRawValue(QString::fromUtf8(name)));
}

std::string Option::pushUrl() const
{
    return toUtf8(GlobalConfig::instance()->getPushUrl());
}
