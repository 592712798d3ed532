/*
 * Keeps one process-wide atomic count of live factories, extension objects and server locks, which
 * the extension reads to tell whether a menu is already being served. It also finds the module's
 * own file by looking up the address of one of its functions and resolving that file name to a
 * full path.
 */
#include "Module.h"

#include "compat/ResultCodes.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace ZuvoShell {

const ShellCompat::Guid ClsidFileContextMenuExt = {
    0x6A9DFB8F, 0xAA45, 0x4B16, {0xA5, 0x48, 0x5A, 0xAB, 0xF4, 0xCF, 0x50, 0xF5}};

namespace {
std::atomic<std::int32_t> g_objectCount{0};
} // namespace

void Module::addObject()
{
    g_objectCount.fetch_add(1);
}

void Module::removeObject()
{
    g_objectCount.fetch_sub(1);
}

std::int32_t Module::objectCount()
{
    return g_objectCount.load();
}

std::uint32_t Module::path(std::string& modulePath)
{
    Dl_info info{};
    // Any address inside this module names the module's file.
    if (::dladdr(reinterpret_cast<void*>(&Module::objectCount), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return ShellCompat::ErrorCode::FileNotFound;
    // realpath allocates the resolved path; the unique_ptr's free deleter releases it on every
    // return.
    std::unique_ptr<char, void (*)(void*)> full(::realpath(info.dli_fname, nullptr), &::free);
    if (!full)
        return ShellCompat::errorCodeFromErrno(errno);
    modulePath = full.get();
    return ShellCompat::ErrorCode::Success;
}

} // namespace ZuvoShell
