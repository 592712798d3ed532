#pragma once

#include "compat/Guid.h"
#include "compat/ResultCodes.h"
#include "compat/Unknown.h"

#include <cstddef>

namespace ShellCompat {

// One interface an object answers for: its id and the object seen as that
// interface.
struct InterfaceEntry
{
    const Guid* iid;
    void* pointer;
};

// Table-driven QueryInterface: the unknown id gets the first entry's pointer,
// any other id the pointer of its entry. A found interface is AddRef'ed through
// self; otherwise *object is cleared and ResultNoInterface returned.
HResult searchInterface(Unknown* self, const InterfaceEntry* table, std::size_t count,
                        const Guid& iid, void** object);

} // namespace ShellCompat
