/*
 * Holds the process-wide proxy settings source. The first current call, or the first one after
 * setCurrent(nullptr), creates a source that reads the environment; the mutex guards the shared
 * pointer.
 */
#include "velkaro/rest/ProxySettings.h"

#include "velkaro/rest/EnvironmentProxySettings.h"

#include <mutex>

namespace Velkaro {

namespace {
std::mutex g_mutex;
std::shared_ptr<const ProxySettings> g_current;
} // namespace

std::shared_ptr<const ProxySettings> ProxySettings::current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current)
        g_current = std::make_shared<EnvironmentProxySettings>();
    return g_current;
}

void ProxySettings::setCurrent(std::shared_ptr<const ProxySettings> settings)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_current = std::move(settings);
}

} // namespace Velkaro
