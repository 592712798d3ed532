#include "AuthDialogPrompt.h"
#include "CachePath.h"
#include "DeviceCredentialHolder.h"
#include "FileLogWriter.h"
#include "GlobalConfig.h"
#include "InfoProvider.h"
#include "LunchOnBoot.h"
#include "PasswordEncoder.h"
#include "SingleAppInstance.h"
#include "SizeConvertor.h"
#include "TaskManager.h"
#include "TextPixmapMaker.h"
#include "TimeFormatProvider.h"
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
    FileLogWriter::deleteInstance();
    GlobalConfig::deleteInstance();
    TextPixmapMaker::deleteInstance();
    CachePath::deleteInstance();
    TimeFormatProvider::deleteInstance();
    WritablePathChecker::deleteInstance();
    return 0;
}
