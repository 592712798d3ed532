// parcelora-testservice: plays the service for the test suites on 127.0.0.1
// (or the address given). Prints its base URL once it is ready and runs until
// SIGTERM or SIGINT.

#include "HttpServer.h"
#include "ServiceDouble.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

struct Options
{
    // Loopback by default. --listen accepts only an IPv4 address.
    std::string listen = "127.0.0.1";
    // 0 is passed to start as it is; the printed URL uses server.port() rather than this value.
    unsigned port = 0;
    ParceloraService::TransferSession::DirectAddress directAddress =
        ParceloraService::TransferSession::DirectAddress::Loopback;
    std::string apiKey = ParceloraService::ServiceDouble::DefaultApiKey;
    // Tests only: a lower limit of open descriptors (0: leave it).
    unsigned long maxOpenFiles = 0;
};

int usage(const std::string& problem)
{
    std::cerr << "parcelora-testservice: " << problem << "\n"
              << "usage: parcelora-testservice [--listen ADDRESS] [--port N] [--api-key KEY]\n"
              << "                             [--direct-address reported|loopback]\n"
              << "                             [--max-open-files N]\n";
    return 2;
}

bool parsePort(const std::string& text, unsigned& port)
{
    // At most five digits keeps stoul from throwing. Leading zeros are accepted, so "00080" is
    // port 80.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::stoul(text);
    if (value > 65535)
        return false;
    port = static_cast<unsigned>(value);
    return true;
}

bool isIpv4(const std::string& text)
{
    in_addr parsed;
    return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

bool parseDirectAddress(const std::string& text,
                        ParceloraService::TransferSession::DirectAddress& out)
{
    using DirectAddress = ParceloraService::TransferSession::DirectAddress;
    if (text == "loopback")
        out = DirectAddress::Loopback;
    else if (text == "reported")
        out = DirectAddress::Reported;
    else
        return false;
    return true;
}

bool parseCount(const std::string& text, unsigned long& count)
{
    // Nine digits stay within a 32-bit unsigned long. Zero is refused because 0 means "leave the
    // limit alone".
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::stoul(text);
    return count > 0;
}

bool lowerOpenFiles(unsigned long count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // The limit is only ever lowered: a current limit that is finite and already at or below count
    // is left untouched.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= count)
        return true;
    limit.rlim_cur = static_cast<rlim_t>(count);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so a known option given last, or any unknown word, is
        // rejected. A repeated option keeps its last value.
        if (i + 1 >= argc || (arg != "--port" && arg != "--api-key" && arg != "--max-open-files" &&
                              arg != "--listen" && arg != "--direct-address"))
            return usage("unexpected argument: " + arg);
        std::string value = argv[++i];
        if (arg == "--listen") {
            if (!isIpv4(value))
                return usage("not an IPv4 address: " + value);
            options.listen = value;
        }
        if (arg == "--direct-address" && !parseDirectAddress(value, options.directAddress))
            return usage("--direct-address takes reported or loopback, not " + value);
        if (arg == "--port" && !parsePort(value, options.port))
            return usage("not a port number: " + value);
        if (arg == "--max-open-files" && !parseCount(value, options.maxOpenFiles))
            return usage("not a positive count: " + value);
        if (arg == "--api-key") {
            if (value.empty())
                return usage("the API key must not be empty");
            options.apiKey = value;
        }
    }

    // Applied before the server starts, so the lower limit covers its sockets.
    if (options.maxOpenFiles != 0 && !lowerOpenFiles(options.maxOpenFiles)) {
        std::cerr << "parcelora-testservice: cannot lower the limit of open files\n";
        return 1;
    }

    // The signals are taken by sigwait below; blocking them before any thread
    // starts keeps the server's threads from receiving them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a socket the peer closed fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    // The handlers capture service by reference. server is declared after service, so it is
    // destroyed first.
    ParceloraService::ServiceDouble service(options.apiKey);
    service.setDirectAddress(options.directAddress);
    ParceloraService::HttpServer server([&service](const ParceloraService::HttpRequest& request) {
        return service.handle(request);
    });
    server.setSinkOpener(
        [&service](const ParceloraService::HttpRequest& head) { return service.openBody(head); });
    std::string error;
    if (!server.start(options.listen, static_cast<std::uint16_t>(options.port), error)) {
        std::cerr << "parcelora-testservice: " << error << "\n";
        return 1;
    }
    // endl flushes, so a test reading stdout gets the URL as soon as the server is listening.
    std::cout << "http://" << options.listen << ":" << server.port() << std::endl;

    int received = 0;
    // Loops until sigwait succeeds, which happens when SIGTERM or SIGINT arrives.
    while (sigwait(&stopSignals, &received) != 0) {
    }
    service.shutdown();
    server.stop();
    return 0;
}
