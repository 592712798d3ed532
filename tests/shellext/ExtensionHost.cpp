/*
 * Loads the extension module with dlopen and resolves its four exports, then offers the calls a
 * host makes: asking for a class object, asking whether the module may unload, registering and
 * unregistering, and the road from class object to extension object to its context-menu interface.
 * The constructor throws when the module or any export is missing, so every function pointer is
 * set once an ExtensionHost exists. The destructor closes the module only when its unload check
 * answers ResultOk.
 */
#include "ExtensionHost.h"

#include "compat/ClassObject.h"

#include <dlfcn.h>

#include <stdexcept>

namespace ShellExtTest {

using namespace ShellCompat;

namespace {

template <class F> F lookUp(void* handle, const char* name)
{
    // dlsym answers null for a name the module does not export; the exception names it so a
    // failing test shows which export is absent.
    void* symbol = ::dlsym(handle, name);
    if (!symbol)
        throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(symbol);
}

} // namespace

ExtensionHost::ExtensionHost()
{
    // RTLD_NOW resolves all of the module's references at load, so a missing dependency fails here
    // rather than at a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    m_handle = ::dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error(std::string("dlopen failed: ") + ::dlerror());
    m_getClassObject = lookUp<ZuvoShell::GetClassObjectFunction>(m_handle, "DllGetClassObject");
    m_canUnloadNow = lookUp<ZuvoShell::ModuleFunction>(m_handle, "DllCanUnloadNow");
    m_registerServer = lookUp<ZuvoShell::ModuleFunction>(m_handle, "DllRegisterServer");
    m_unregisterServer = lookUp<ZuvoShell::ModuleFunction>(m_handle, "DllUnregisterServer");
}

// While objects from the module still live, the handle stays open so their code stays mapped.
ExtensionHost::~ExtensionHost()
{
    // A host unloads only what agrees to go.
    if (m_handle && m_canUnloadNow() == ResultOk)
        ::dlclose(m_handle);
}

std::string ExtensionHost::libraryPath()
{
    return ZUVO_CONTEXT_HANDLER_PATH;
}

HResult ExtensionHost::getClassObject(const Guid& clsid, const Guid& iid, void** object) const
{
    return m_getClassObject(&clsid, &iid, object);
}

HResult ExtensionHost::canUnloadNow() const
{
    return m_canUnloadNow();
}

HResult ExtensionHost::registerServer() const
{
    return m_registerServer();
}

HResult ExtensionHost::unregisterServer() const
{
    return m_unregisterServer();
}

ComPtr<ShellExtInit> ExtensionHost::createExtension() const
{
    // Only the extension leaves this function; the class object is held just long enough to create
    // it.
    ComPtr<ClassObject> factory;
    if (getClassObject(ExtensionClsid, IidClassObject, factory.out()) != ResultOk)
        throw std::runtime_error("no class object");
    ComPtr<ShellExtInit> extension;
    // A null outer object asks for a plain instance; the module refuses aggregation, as ModuleTest
    // shows.
    if (factory->CreateInstance(nullptr, IidShellExtInit, extension.out()) != ResultOk)
        throw std::runtime_error("no extension object");
    return extension;
}

ComPtr<ContextMenu> ExtensionHost::contextMenuOf(ShellExtInit* extension)
{
    ComPtr<ContextMenu> menu;
    // The returned pointer holds its own reference, so the caller's extension pointer stays valid
    // and separate.
    if (extension->QueryInterface(IidContextMenu, menu.out()) != ResultOk)
        throw std::runtime_error("no context menu interface");
    return menu;
}

} // namespace ShellExtTest
