#pragma once

#include <cstdint>

namespace ShellCompat {

// The calling thread's last system error code, set by the menu functions when
// they fail and never cleared by a success.
std::uint32_t lastError();
void setLastError(std::uint32_t error);

} // namespace ShellCompat
