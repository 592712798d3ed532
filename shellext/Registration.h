#pragma once

#include "compat/ResultCodes.h"

#include <string>

namespace ZuvoShell {

// The keys under HKEY_CLASSES_ROOT that make hosts load this module for the
// context menu of every file and folder.
class Registration
{
public:
    // Writes the class and its handler entry; stops at the first failure
    // without undoing what was written.
    static ShellCompat::HResult registerServer(const std::string& modulePath);
    // Removes the class key tree, then the handler key tree; stops at the
    // first failure.
    static ShellCompat::HResult unregisterServer();

    static std::string classKeyPath();
    static std::string handlerKeyPath();

private:
    static ShellCompat::HResult registerInprocServer(const std::string& modulePath);
    static ShellCompat::HResult registerContextMenuHandler();
    static ShellCompat::HResult setStringValue(const std::string& keyPath,
                                               const std::string& valueName,
                                               const std::string& data);
    static ShellCompat::HResult deleteKeyTree(const std::string& keyPath);
};

} // namespace ZuvoShell
