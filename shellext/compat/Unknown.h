#pragma once

#include "compat/Guid.h"
#include "compat/ResultCodes.h"

#include <cstdint>

namespace ShellCompat {

// The root of every interface an extension module hands to its host: lifetime
// by reference counting, other interfaces of the same object by id. Objects are
// destroyed by their last Release, never by the caller.
class Unknown
{
public:
    virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~Unknown() = default;
};

} // namespace ShellCompat
