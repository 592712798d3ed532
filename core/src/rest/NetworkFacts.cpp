/*
 * Keeps one process-wide NetworkFacts, system-backed until install replaces it. current returns a
 * shared copy taken under the mutex, and installing null restores the system default.
 */
#include "velkaro/rest/NetworkFacts.h"

#include "velkaro/rest/SystemNetworkFacts.h"

#include <mutex>

namespace Velkaro {

namespace {
std::mutex g_factsMutex;

std::shared_ptr<const NetworkFacts>& installedFacts()
{
    static std::shared_ptr<const NetworkFacts> facts = std::make_shared<SystemNetworkFacts>();
    return facts;
}
} // namespace

std::shared_ptr<const NetworkFacts> NetworkFacts::current()
{
    std::lock_guard<std::mutex> lock(g_factsMutex);
    return installedFacts();
}

void NetworkFacts::install(std::shared_ptr<const NetworkFacts> facts)
{
    if (!facts)
        facts = std::make_shared<SystemNetworkFacts>();
    std::lock_guard<std::mutex> lock(g_factsMutex);
    installedFacts() = std::move(facts);
}

} // namespace Velkaro
