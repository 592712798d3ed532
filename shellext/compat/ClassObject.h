#pragma once

#include "compat/Unknown.h"

namespace ShellCompat {

// The factory a module hands out for one of its classes.
class ClassObject : public Unknown
{
public:
    virtual HResult CreateInstance(Unknown* outer, const Guid& iid, void** object) = 0;
    // Keeps the module loaded while true locks outnumber false ones.
    virtual HResult LockServer(bool lock) = 0;

protected:
    ~ClassObject() = default;
};

} // namespace ShellCompat
