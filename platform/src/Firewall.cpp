/*
 * Holds the installed Firewall in a function-local static; the default backing filters nothing,
 * knows no rules and ignores allow requests, and installing an empty pointer brings it back.
 */
#include "platform/Firewall.h"

namespace Platform {

namespace {

class OpenFirewall : public Firewall
{
public:
    bool filtersInbound() override { return false; }
    QList<Action> ruleActions(const QString&) override { return {}; }
    void allowProgram(const QString&, const QString&, bool) override {}
};

std::unique_ptr<Firewall>& installed()
{
    static std::unique_ptr<Firewall> firewall = std::make_unique<OpenFirewall>();
    return firewall;
}

} // namespace

Firewall& Firewall::current()
{
    return *installed();
}

void Firewall::install(std::unique_ptr<Firewall> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<OpenFirewall>();
}

} // namespace Platform
