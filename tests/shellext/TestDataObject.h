#pragma once

#include "ComPtr.h"
#include "compat/DataObject.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ShellExtTest {

// The selection a host hands to Initialize.
class TestDataObject final : public ShellCompat::DataObject
{
public:
    enum class Kind
    {
        DropList,        // a file list in global memory
        NoDropList,      // the format is not offered
        DiscardedMemory, // offered, but the memory cannot be locked
    };

    static ComPtr<TestDataObject> create(const std::vector<std::string>& paths,
                                         Kind kind = Kind::DropList);

    ShellCompat::HResult QueryInterface(const ShellCompat::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    ShellCompat::HResult GetData(const ShellCompat::FormatRequest& format,
                                 ShellCompat::StorageMedium* medium) override;

    // Holders of the memory besides this object (media not yet released).
    long outstandingMedia() const { return m_memory.use_count() - 1; }
    int lockCount() const { return m_memory->lockCount(); }

private:
    TestDataObject(const std::vector<std::string>& paths, Kind kind);
    ~TestDataObject() = default;

    std::atomic<std::uint32_t> m_refCount{1};
    Kind m_kind;
    std::shared_ptr<ShellCompat::GlobalMemory> m_memory;
};

} // namespace ShellExtTest
