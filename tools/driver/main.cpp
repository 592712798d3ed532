/*
 * Parses the driver's global options, then hands the first remaining argument to the matching
 * command function, together with the arguments after it. The exit status is 2 for bad options, a
 * missing command or an unknown one, and 0 for --help. Otherwise it is whatever the command
 * returns, which lets each command decide its own success.
 */
#include "DriverContext.h"
#include "commands/AccountCommands.h"
#include "commands/Commands.h"

#include "velkaro/runtime/OpenFileLimit.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {
const char* kUsage =
    "usage: parcelora-cli [--api-url URL] [--push-url URL] [--api-key KEY]\n"
    "                     [--data-dir DIR] [--ca-file FILE] [--verbose] COMMAND [ARGS]\n"
    "       parcelora-cli --help\n"
    "options:\n"
    "  --api-url URL, --push-url URL  the service's REST and push addresses\n"
    "  --api-key KEY         the API key sent with every request\n"
    "  --data-dir DIR        where the device's registration, the user and the records of\n"
    "                        unfinished downloads are kept\n"
    "  --ca-file FILE        verify the service's TLS certificate against this CA bundle\n"
    "  --verbose             also show every event by code and name, and the log\n"
    "  --help, -h            show this text\n"
    "Progress and, on failure, the reason go to standard error; results (such as\n"
    "KEY <key>) go to standard output. Exit status: 0 done, 1 failed, 2 wrong usage.\n"
    "commands:\n"
    "  key delete|push|query|reply ...  delete, push, look up or answer a key\n"
    "  devices mine|friends|nearby ...  list the account's, named or nearby devices\n"
    "  nearby publish|close  make this device visible nearby, or no longer\n"
    "  listen                print each push notification until interrupted\n"
    "  request PATH [JSON]   send one REST request and print the status and answer\n"
    "  send [--mode direct|upload|hybrid] PATH...   send files by key; prints KEY <key>\n"
    "  receive KEY [--dir DIR] [--partner-url URL]   receive the files of a key into DIR\n"
    "  register              register or authenticate this device; prints DEVICE <id>\n"
    "  login USER PASSWORD   log the user in on this device\n"
    "  logout                log the user out; the device stays registered\n"
    "  update-device         report the device; prints whether an update is needed\n"
    "  account register USER PASSWORD [NAME] | update [--password P] [--name N] | unregister\n"
    "  picture upload FILE   upload the device's picture (JPEG)\n";
} // namespace

int main(int argc, char** argv)
{
    DriverContext context;
    std::vector<std::string> rest;
    std::string error;
    // On a parse failure the error text comes first and the usage text follows, both on standard
    // error.
    if (!context.parse(argc, argv, rest, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Checked before any command, so --help wins even when a command is also given, and its text
    // goes to standard output with status 0.
    if (context.help) {
        std::printf("%s", kUsage);
        return 0;
    }
    // Options without a command count as wrong usage.
    if (rest.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }

    using Command = std::function<int(DriverContext&, const std::vector<std::string>&)>;
    // Every entry shares one signature: it takes the context and the command's own arguments and
    // returns the exit status.
    const std::map<std::string, Command> commands = {
        {"request", requestCommand},
        {"key", keyCommand},
        {"devices", devicesCommand},
        {"nearby", nearbyCommand},
        {"listen", listenCommand},
        {"send", sendCommand},
        {"receive", receiveCommand},
        {"register", registerCommand},
        {"login", loginCommand},
        {"logout", logoutCommand},
        {"update-device", updateDeviceCommand},
        {"account", accountCommand},
        {"picture", pictureCommand},
    };
    // The lookup is exact and case-sensitive, so "Login" matches nothing and ends with status 2.
    auto it = commands.find(rest[0]);
    if (it == commands.end()) {
        std::fprintf(stderr, "unknown command %s\n%s", rest[0].c_str(), kUsage);
        return 2;
    }
    // The open-file limit is raised and the core set up only after a known command is chosen, so
    // usage errors exit before either step.
    Velkaro::raiseOpenFileLimit();
    context.setUpCore();
    // The command name is dropped, so for "login ann pw" loginCommand receives {"ann", "pw"}.
    return it->second(context, std::vector<std::string>(rest.begin() + 1, rest.end()));
}
