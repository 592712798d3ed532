/*
 * Gives back a storage medium. The shared memory block is dropped, the owner object is released,
 * and the fields are zeroed so that a second call releases nothing more.
 */
#include "compat/DataObject.h"

namespace ShellCompat {

void releaseStorageMedium(StorageMedium& medium)
{
    medium.global.reset();
    if (medium.releaseOwner)
        medium.releaseOwner->Release();
    medium.releaseOwner = nullptr;
    medium.storage = 0;
}

} // namespace ShellCompat
