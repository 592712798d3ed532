#pragma once

#include "compat/Guid.h"

#include <cstdint>
#include <string>

namespace ZuvoShell {

// The one class this module serves.
extern const ShellCompat::Guid ClsidFileContextMenuExt;

// Process-wide state of the loaded module: the count of live class factories,
// extension objects and server locks that decides whether the host may unload
// it, and the module's own file.
class Module
{
public:
    static void addObject();
    static void removeObject();
    static std::int32_t objectCount();

    // The module's full path; a system error code when it cannot be found.
    static std::uint32_t path(std::string& modulePath);
};

} // namespace ZuvoShell
