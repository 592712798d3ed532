#pragma once

#include "compat/Guid.h"
#include "compat/ResultCodes.h"

#define ZUVO_EXPORT __attribute__((visibility("default")))

// The four entry points a host looks up in an in-process extension module.
extern "C" {
ZUVO_EXPORT ShellCompat::HResult DllGetClassObject(const ShellCompat::Guid* clsid,
                                                   const ShellCompat::Guid* iid, void** object);
ZUVO_EXPORT ShellCompat::HResult DllCanUnloadNow();
ZUVO_EXPORT ShellCompat::HResult DllRegisterServer();
ZUVO_EXPORT ShellCompat::HResult DllUnregisterServer();
}

namespace ZuvoShell {

using GetClassObjectFunction = ShellCompat::HResult (*)(const ShellCompat::Guid*,
                                                        const ShellCompat::Guid*, void**);
using ModuleFunction = ShellCompat::HResult (*)();

} // namespace ZuvoShell
