#pragma once

#include "CredentialStore.h"

#include "velkaro/runtime/BaseTask.h"

#include <string>
#include <vector>

// Everything a command needs: the global options, the credential kept in the
// data folder and the option object handed to every task.
class DriverContext : public Velkaro::BaseTask::Option
{
public:
    std::string apiUrlText;
    std::string pushUrlText;
    std::string apiKey;
    std::string dataDir;
    std::string caFile;
    // Shows the events by code and name, and the core's log lines.
    bool verbose = false;
    // --help or -h: the usage, and nothing else.
    bool help = false;

    std::string apiUrl() const override { return apiUrlText; }

    // Reads the global options from the front of argv; the rest is the
    // command and its arguments. Returns false with a message on bad input.
    bool parse(int argc, char** argv, std::vector<std::string>& rest, std::string& error);
    // Process-wide core set-up: API key, log hook, CA file.
    void setUpCore() const;

    CredentialStore& credentials() { return m_credentials; }

private:
    CredentialStore m_credentials;
};
