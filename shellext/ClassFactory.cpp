/*
 * Hands out FileContextMenuExt objects to the host, and keeps the module counted as in use while
 * this factory or any server lock lives. Each factory starts with one reference. It adds itself to
 * the module count on construction and leaves the count when its last Release deletes it.
 */
#include "ClassFactory.h"

#include "FileContextMenuExt.h"
#include "Module.h"
#include "compat/InterfaceTable.h"

#include <new>

namespace ZuvoShell {

using namespace ShellCompat;

ClassFactory::ClassFactory()
{
    Module::addObject();
}

ClassFactory::~ClassFactory()
{
    Module::removeObject();
}

HResult ClassFactory::QueryInterface(const Guid& iid, void** object)
{
    const InterfaceEntry table[] = {{&IidClassObject, static_cast<ClassObject*>(this)}};
    return searchInterface(this, table, 1, iid, object);
}

std::uint32_t ClassFactory::AddRef()
{
    return m_refCount.fetch_add(1) + 1;
}

std::uint32_t ClassFactory::Release()
{
    std::uint32_t count = m_refCount.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

HResult ClassFactory::CreateInstance(Unknown* outer, const Guid& iid, void** object)
{
    // Aggregation is refused, and the out pointer is cleared first when one is given, so the
    // caller never reads a stale value.
    if (outer) {
        if (object)
            *object = nullptr;
        return ResultNoAggregation;
    }
    try {
        // Reference-counted: the object deletes itself at its last Release.
        auto* extension = new (std::nothrow) FileContextMenuExt();
        if (!extension)
            return ResultOutOfMemory;
        HResult result = extension->QueryInterface(iid, object);
        // Drops the creation reference; a failed QueryInterface frees it here.
        extension->Release();
        return result;
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFail;
    }
}

HResult ClassFactory::LockServer(bool lock)
{
    // Each lock adds one to the module count and each unlock removes one, so locks and unlocks
    // must come in pairs.
    if (lock)
        Module::addObject();
    else
        Module::removeObject();
    return ResultOk;
}

} // namespace ZuvoShell
