#include "velkaro/runtime/OpenFileLimit.h"

#include <sys/resource.h>

#include <atomic>
#include <fstream>

namespace Velkaro {

namespace {

// The limit as the process was started with it, while raised (see
// restoreOpenFileLimit): set before the raise, read in a child.
struct rlimit g_started;
std::atomic<bool> g_raised{false};

} // namespace

bool raiseOpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    rlim_t most = limit.rlim_max;
    if (most == RLIM_INFINITY) {
        // No process may hold more than the system's own ceiling.
        std::ifstream ceiling("/proc/sys/fs/nr_open");
        unsigned long long open = 0;
        if (!(ceiling >> open) || open == 0)
            return false;
        most = static_cast<rlim_t>(open);
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= most)
        return false;
    if (!g_raised.load())
        g_started = limit;
    limit.rlim_cur = most;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    g_raised.store(true);
    return true;
}

void restoreOpenFileLimit()
{
    if (g_raised.load())
        ::setrlimit(RLIMIT_NOFILE, &g_started);
}

} // namespace Velkaro
