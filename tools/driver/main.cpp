#include "DriverContext.h"
#include "commands/Commands.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {
const char* kUsage =
    "usage: parcelora-cli [--api-url URL] [--push-url URL] [--api-key KEY]\n"
    "                     [--data-dir DIR] [--ca-file FILE] [--verbose] COMMAND [ARGS]\n"
    "commands:\n"
    "  request PATH [JSON]   send one REST request and print the status and answer\n";
} // namespace

int main(int argc, char** argv)
{
    DriverContext context;
    std::vector<std::string> rest;
    std::string error;
    if (!context.parse(argc, argv, rest, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (rest.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }

    using Command = std::function<int(DriverContext&, const std::vector<std::string>&)>;
    const std::map<std::string, Command> commands = {
        {"request", requestCommand},
    };
    auto it = commands.find(rest[0]);
    if (it == commands.end()) {
        std::fprintf(stderr, "unknown command %s\n%s", rest[0].c_str(), kUsage);
        return 2;
    }
    context.setUpCore();
    return it->second(context, std::vector<std::string>(rest.begin() + 1, rest.end()));
}
