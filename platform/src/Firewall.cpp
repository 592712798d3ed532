#include "platform/Firewall.h"

#include "platform/UfwFirewall.h"

#include <QByteArray>

namespace Platform {

namespace {

std::unique_ptr<Firewall> linuxFirewall()
{
    // Test processes keep the program away from the machine's own firewall.
    if (qgetenv("PARCELORA_FIREWALL") == "none")
        return std::make_unique<UfwFirewall>(QString(), QString());
    return std::make_unique<UfwFirewall>();
}

std::unique_ptr<Firewall>& installed()
{
    static std::unique_ptr<Firewall> firewall = linuxFirewall();
    return firewall;
}

} // namespace

Firewall& Firewall::current()
{
    return *installed();
}

void Firewall::install(std::unique_ptr<Firewall> replacement)
{
    installed() = replacement ? std::move(replacement) : linuxFirewall();
}

} // namespace Platform
