#include "ModuleExports.h"

#include "ClassFactory.h"
#include "Module.h"
#include "Registration.h"

#include <new>

using namespace ShellCompat;
using namespace ZuvoShell;

HResult DllGetClassObject(const Guid* clsid, const Guid* iid, void** object)
{
    if (!clsid || *clsid != ClsidFileContextMenuExt)
        return ResultClassNotAvailable;
    if (!iid)
        return ResultInvalidArgument;
    // Reference-counted: the factory deletes itself at its last Release.
    auto* factory = new (std::nothrow) ClassFactory();
    if (!factory)
        return ResultOutOfMemory;
    HResult result = factory->QueryInterface(*iid, object);
    // Drops the creation reference; a failed QueryInterface frees it here.
    factory->Release();
    return result;
}

HResult DllCanUnloadNow()
{
    return Module::objectCount() > 0 ? ResultFalse : ResultOk;
}

HResult DllRegisterServer()
{
    try {
        std::string path;
        std::uint32_t error = Module::path(path);
        if (error != ErrorCode::Success)
            return resultFromError(error);
        return Registration::registerServer(path);
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFail;
    }
}

HResult DllUnregisterServer()
{
    try {
        // Only a module that can name itself takes its registration away.
        std::string path;
        std::uint32_t error = Module::path(path);
        if (error != ErrorCode::Success)
            return resultFromError(error);
        return Registration::unregisterServer();
    } catch (const std::bad_alloc&) {
        return ResultOutOfMemory;
    } catch (...) {
        return ResultFail;
    }
}
