/*
 * Turns the driver's command line into settings and prepares the core library with them. parse
 * resets the service options to their built-in defaults. It then takes leading arguments that
 * start with "-" and stops at the first one that does not; that argument and everything after it
 * go to rest. setUpCore reads the key, CA file and verbose flag that parse sets, so it only makes
 * sense after parse.
 */
#include "DriverContext.h"

#include "velkaro/rest/ServiceDefaults.h"
#include "velkaro/rest/TlsSettings.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

namespace {
// XDG_DATA_HOME is used when set and not empty; otherwise HOME is used, and with no HOME the path
// is relative, e.g. "./.local/share/parcelora-cli".
std::string defaultDataDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/parcelora-cli";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/parcelora-cli";
}

// An empty value stays empty; "x/api" becomes "x/api/", and "x/api/" is left as it is.
std::string withTrailingSlash(std::string url)
{
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}
} // namespace

bool DriverContext::parse(int argc, char** argv, std::vector<std::string>& rest, std::string& error)
{
    // Set here rather than in the member initialisers, so every parse starts from the built-in
    // values; caFile, verbose and help are not reset.
    apiUrlText = Velkaro::ServiceDefaults::ApiUrl;
    pushUrlText = Velkaro::ServiceDefaults::PushUrl;
    apiKey = Velkaro::ServiceDefaults::ApiKey;
    dataDir = defaultDataDir();

    const std::map<std::string, std::function<void(const std::string&)>> valued = {
        {"--api-url", [this](const std::string& v) { apiUrlText = withTrailingSlash(v); }},
        {"--push-url", [this](const std::string& v) { pushUrlText = withTrailingSlash(v); }},
        {"--api-key", [this](const std::string& v) { apiKey = v; }},
        {"--data-dir", [this](const std::string& v) { dataDir = v; }},
        {"--ca-file", [this](const std::string& v) { caFile = v; }},
    };
    // Options come before the command; no command starts with "-".
    int i = 1;
    // A lone "-" or "--" also enters the loop and is rejected as an unknown option.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        const auto option = valued.find(arg);
        if (option == valued.end()) {
            error = "unknown option " + arg;
            return false;
        }
        // The value is the next argument taken as it stands, even when it starts with "-", e.g.
        // "--api-key -x".
        if (i + 1 >= argc) {
            error = "option " + arg + " needs a value";
            return false;
        }
        option->second(argv[++i]);
    }
    // When every argument was an option, rest ends up empty.
    rest.assign(argv + i, argv + argc);
    // The store's folder is set from the final dataDir, so --data-dir decides where
    // credential.json is read and written.
    m_credentials.setFolder(dataDir);
    return true;
}

void DriverContext::setUpCore() const
{
    Velkaro::BaseTask::setApiKey(apiKey.c_str());
    Velkaro::TlsSettings::setCaFile(caFile);
    // Without --verbose the core's log handlers are left as they were.
    if (verbose) {
        Velkaro::BaseTask::setLogHandlers([](int, const char* text) { std::cerr << text; },
                                          [](int, const wchar_t* text) { std::wcerr << text; });
    }
}
