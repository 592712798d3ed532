#include "DriverContext.h"

#include "velkaro/rest/ServiceDefaults.h"
#include "velkaro/rest/TlsSettings.h"

#include <cstdlib>
#include <iostream>

namespace {
std::string defaultDataDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/parcelora-cli";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/parcelora-cli";
}

std::string withTrailingSlash(std::string url)
{
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}
} // namespace

bool DriverContext::parse(int argc, char** argv, std::vector<std::string>& rest,
                          std::string& error)
{
    apiUrlText = Velkaro::ServiceDefaults::ApiUrl;
    pushUrlText = Velkaro::ServiceDefaults::PushUrl;
    apiKey = Velkaro::ServiceDefaults::ApiKey;
    dataDir = defaultDataDir();

    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0)
            break;
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "option " + arg + " needs a value";
            return false;
        }
        std::string value = argv[++i];
        if (arg == "--api-url")
            apiUrlText = withTrailingSlash(value);
        else if (arg == "--push-url")
            pushUrlText = withTrailingSlash(value);
        else if (arg == "--api-key")
            apiKey = value;
        else if (arg == "--data-dir")
            dataDir = value;
        else if (arg == "--ca-file")
            caFile = value;
        else {
            error = "unknown option " + arg;
            return false;
        }
    }
    rest.assign(argv + i, argv + argc);
    m_credentials.setFolder(dataDir);
    return true;
}

void DriverContext::setUpCore() const
{
    Velkaro::BaseTask::setApiKey(apiKey.c_str());
    Velkaro::TlsSettings::setCaFile(caFile);
    if (verbose) {
        Velkaro::BaseTask::setLogHandlers(
            [](int, const char* text) { std::cerr << text; },
            [](int, const wchar_t* text) { std::wcerr << text; });
    }
}
