/*
 * Looks up a requested interface in a caller's table and hands out a reference to it. A null out
 * pointer is refused without writing to it. An empty table finds nothing, even for IidUnknown.
 */
#include "compat/InterfaceTable.h"

namespace ShellCompat {

HResult searchInterface(Unknown* self, const InterfaceEntry* table, std::size_t count,
                        const Guid& iid, void** object)
{
    if (!object)
        return ResultPointer;
    *object = nullptr;
    if (count == 0)
        return ResultNoInterface;
    void* found = nullptr;
    if (iid == IidUnknown) {
        found = table[0].pointer;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (*table[i].iid == iid) {
                found = table[i].pointer;
                break;
            }
        }
    }
    if (!found)
        return ResultNoInterface;
    // The reference is taken before the pointer is handed out, so the caller owns one and must
    // Release it.
    self->AddRef();
    *object = found;
    return ResultOk;
}

} // namespace ShellCompat
