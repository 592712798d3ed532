#pragma once

#include "compat/ClassObject.h"

#include <atomic>

namespace ZuvoShell {

// Makes FileContextMenuExt objects for the host. Lives while referenced and
// counts as a module object meanwhile.
class ClassFactory final : public ShellCompat::ClassObject
{
public:
    ClassFactory();

    ShellCompat::HResult QueryInterface(const ShellCompat::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    ShellCompat::HResult CreateInstance(ShellCompat::Unknown* outer, const ShellCompat::Guid& iid,
                                        void** object) override;
    ShellCompat::HResult LockServer(bool lock) override;

private:
    ~ClassFactory();

    std::atomic<std::uint32_t> m_refCount{1};
};

} // namespace ZuvoShell
