#include "AuthDialogPrompt.h"
#include "CachePath.h"
#include "DeviceCredentialHolder.h"
#include "FileLogWriter.h"
#include "FirewallManager.h"
#include "GASender.h"
#include "GlobalConfig.h"
#include "InfoProvider.h"
#include "IronSender.h"
#include "LunchOnBoot.h"
#include "PasswordEncoder.h"
#include "SingleAppInstance.h"
#include "SizeConvertor.h"
#include "TaskManager.h"
#include "TextPixmapMaker.h"
#include "TimeFormatProvider.h"
#include "UpdateChecker.h"
#include "WritablePathChecker.h"

int main(int argc, char** argv)
{
    SingleAppInstance app(argc, argv);
    if (!app.isFirstInstance())
        return -1;

    GlobalConfig::instance()->init();
    FileLogWriter::instance()->init();
    TaskManager::instance()->init();
    ProxyAuthPrompt::install(std::make_shared<AuthDialogPrompt>());
    // The sender exists before any core task reports an event from its
    // threads.
    GASender::instance()->init();
    TaskManager::setAnalyticsSink([](const QString& category, const QString& action,
                                     const QString& label, const QString& value) {
        GASender::instance()->sendEvent(category, action, label, value);
    });

    // The services of the first instance, the command line and the event loop
    // join here.

    // Teardown in the program's fixed order; a singleton that was never
    // created is skipped.
    ProxyAuthPrompt::install(nullptr);
    TaskManager::deleteInstance();
    DeviceCredentialHolder::deleteInstance();
    InfoProvider::deleteInstance();
    LunchOnBoot::deleteInstance();
    PasswordEncoder::deleteInstance();
    SizeConvertor::deleteInstance();
    UpdateChecker::deleteInstance();
    FileLogWriter::deleteInstance();
    GlobalConfig::deleteInstance();
    TextPixmapMaker::deleteInstance();
    CachePath::deleteInstance();
    TimeFormatProvider::deleteInstance();
    WritablePathChecker::deleteInstance();
    GASender::deleteInstance();
    IronSender::deleteInstance();
    FirewallManager::deleteInstance();
    return 0;
}
