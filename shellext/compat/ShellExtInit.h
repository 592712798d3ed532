#pragma once

#include "compat/DataObject.h"
#include "compat/Unknown.h"

namespace ShellCompat {

class RegistryKey;

// Hands a shell extension the folder and the selection it works on.
class ShellExtInit : public Unknown
{
public:
    // folder: the host's id of the folder (unused by file handlers);
    // progIdKey: the registry key of the file type, when there is one.
    virtual HResult Initialize(const void* folder, DataObject* data,
                               const RegistryKey* progIdKey) = 0;

protected:
    ~ShellExtInit() = default;
};

} // namespace ShellCompat
