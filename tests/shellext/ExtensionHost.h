#pragma once

#include "ComPtr.h"
#include "ModuleExports.h"
#include "compat/ContextMenu.h"
#include "compat/ShellExtInit.h"

#include <string>

namespace ShellExtTest {

// The extension's class id, as the installation registers it.
constexpr ShellCompat::Guid ExtensionClsid = {
    0x6A9DFB8F, 0xAA45, 0x4B16, {0xA5, 0x48, 0x5A, 0xAB, 0xF4, 0xCF, 0x50, 0xF5}};

// Plays the file manager that loads the extension module: dlopen, the four
// exported functions, and the usual road to an extension object.
class ExtensionHost
{
public:
    ExtensionHost();
    ~ExtensionHost();
    ExtensionHost(const ExtensionHost&) = delete;
    ExtensionHost& operator=(const ExtensionHost&) = delete;

    static std::string libraryPath();

    ShellCompat::HResult getClassObject(const ShellCompat::Guid& clsid,
                                        const ShellCompat::Guid& iid, void** object) const;
    ShellCompat::HResult canUnloadNow() const;
    ShellCompat::HResult registerServer() const;
    ShellCompat::HResult unregisterServer() const;

    // Class object, new instance, class object released again: what a host
    // does for every context menu.
    ComPtr<ShellCompat::ShellExtInit> createExtension() const;
    static ComPtr<ShellCompat::ContextMenu> contextMenuOf(ShellCompat::ShellExtInit* extension);

private:
    void* m_handle = nullptr;
    ZuvoShell::GetClassObjectFunction m_getClassObject = nullptr;
    ZuvoShell::ModuleFunction m_canUnloadNow = nullptr;
    ZuvoShell::ModuleFunction m_registerServer = nullptr;
    ZuvoShell::ModuleFunction m_unregisterServer = nullptr;
};

} // namespace ShellExtTest
