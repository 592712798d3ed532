/*
 * Stores the last error code per thread; each thread sees only its own value.
 */
#include "compat/LastError.h"

namespace ShellCompat {

namespace {
thread_local std::uint32_t t_lastError = 0;
} // namespace

std::uint32_t lastError()
{
    return t_lastError;
}

void setLastError(std::uint32_t error)
{
    t_lastError = error;
}

} // namespace ShellCompat
