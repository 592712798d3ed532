/*
 * Keeps one process-wide HostFacts, a system-backed one that reads the name from gethostname
 * unless another is installed. current hands out a shared copy under a mutex, so a caller keeps
 * its object alive even if install replaces it meanwhile.
 */
#include "velkaro/rest/HostFacts.h"

#include <unistd.h>

#include <climits>
#include <mutex>

namespace Velkaro {

namespace {
class SystemHostFacts : public HostFacts
{
public:
    std::string computerName() const override
    {
        char name[HOST_NAME_MAX + 1] = {0};
        if (::gethostname(name, sizeof name - 1) != 0)
            return std::string();
        return name;
    }
};

std::mutex g_factsMutex;

std::shared_ptr<const HostFacts>& installedFacts()
{
    // Created on first use.
    static std::shared_ptr<const HostFacts> facts = std::make_shared<SystemHostFacts>();
    return facts;
}
} // namespace

std::shared_ptr<const HostFacts> HostFacts::current()
{
    std::lock_guard<std::mutex> lock(g_factsMutex);
    return installedFacts();
}

void HostFacts::install(std::shared_ptr<const HostFacts> facts)
{
    // Installing null restores the system-backed default.
    if (!facts)
        facts = std::make_shared<SystemHostFacts>();
    std::lock_guard<std::mutex> lock(g_factsMutex);
    installedFacts() = std::move(facts);
}

} // namespace Velkaro
