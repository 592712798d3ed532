#include "velkaro/runtime/OpenFileLimit.h"

#include <sys/resource.h>

#include <fstream>

namespace Velkaro {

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
    limit.rlim_cur = most;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace Velkaro
