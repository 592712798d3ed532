/*
 * Builds the registry entries that let hosts load this module as a context-menu handler, and
 * removes them. Both key paths come from the class id in its braced text form. registerServer
 * writes the class key with its in-process server entry first, then the handler key that points
 * back at the class. unregisterServer deletes the class tree, then the handler tree. Every write
 * and delete goes through RegistryKey under the classes root, and each error code becomes an
 * HResult.
 */
#include "Registration.h"

#include "Module.h"
#include "compat/RegistryKey.h"

namespace ZuvoShell {

using namespace ShellCompat;

namespace {
const char* const FriendlyName = "zuvo_context_handler.FileContextMenuExt Class";
const char* const ThreadingModel = "Apartment";
const char* const FileType = "AllFileSystemObjects";
const char* const HandlerName = "Parcelora";
} // namespace

// Gives "CLSID\\" followed by the 38-character braced id that toRegistryString makes.
std::string Registration::classKeyPath()
{
    return "CLSID\\" + toRegistryString(ClsidFileContextMenuExt);
}

// The handler sits under the file-type key, and its subkey is named by the same braced id, so one
// id ties the handler entry to the class entry.
std::string Registration::handlerKeyPath()
{
    return std::string(FileType) + "\\shellex\\ContextMenuHandlers\\" +
           toRegistryString(ClsidFileContextMenuExt);
}

HResult Registration::registerServer(const std::string& modulePath)
{
    HResult result = registerInprocServer(modulePath);
    if (!succeeded(result))
        return result;
    return registerContextMenuHandler();
}

HResult Registration::unregisterServer()
{
    // If deleting the class tree fails, the handler tree is left in place and keeps naming a class
    // whose key may be partly gone.
    HResult result = deleteKeyTree(classKeyPath());
    if (!succeeded(result))
        return result;
    return deleteKeyTree(handlerKeyPath());
}

HResult Registration::registerInprocServer(const std::string& modulePath)
{
    // An empty value name writes the key's default value.
    HResult result = setStringValue(classKeyPath(), "", FriendlyName);
    if (!succeeded(result))
        return result;
    // The module path goes in as the default value of this subkey, and the threading model goes in
    // after it, so a failed path write leaves no threading model behind.
    std::string serverKey = classKeyPath() + "\\InprocServer32";
    result = setStringValue(serverKey, "", modulePath);
    if (!succeeded(result))
        return result;
    return setStringValue(serverKey, "ThreadingModel", ThreadingModel);
}

HResult Registration::registerContextMenuHandler()
{
    return setStringValue(handlerKeyPath(), "", HandlerName);
}

HResult Registration::setStringValue(const std::string& keyPath, const std::string& valueName,
                                     const std::string& data)
{
    RegistryKey key;
    // create opens the key or makes it along with any missing parents. If it fails, setString is
    // skipped and the create error is what gets converted.
    std::uint32_t error = RegistryKey::create(RegistryHive::ClassesRoot, keyPath, key);
    if (error == ErrorCode::Success)
        error = key.setString(valueName, data);
    return resultFromError(error);
}

HResult Registration::deleteKeyTree(const std::string& keyPath)
{
    return resultFromError(RegistryKey::deleteTree(RegistryHive::ClassesRoot, keyPath));
}

} // namespace ZuvoShell
