#pragma once

#include "compat/GlobalMemory.h"
#include "compat/Unknown.h"

#include <cstdint>
#include <memory>

namespace ShellCompat {

// The clipboard format of a file list (see DropFileList).
constexpr std::uint16_t FormatDropFiles = 15;
constexpr std::uint32_t AspectContent = 1;
constexpr std::uint32_t StorageGlobalMemory = 1;

// Which rendering of the data is asked for.
struct FormatRequest
{
    std::uint16_t format = 0;
    const void* targetDevice = nullptr;
    std::uint32_t aspect = AspectContent;
    std::int32_t index = -1;
    std::uint32_t storage = StorageGlobalMemory;
};

// What the data object hands back; the receiver gives it back with
// releaseStorageMedium.
struct StorageMedium
{
    std::uint32_t storage = 0;
    std::shared_ptr<GlobalMemory> global;
    Unknown* releaseOwner = nullptr;
};

void releaseStorageMedium(StorageMedium& medium);

// The selection a host passes to a shell extension.
class DataObject : public Unknown
{
public:
    virtual HResult GetData(const FormatRequest& format, StorageMedium* medium) = 0;

protected:
    ~DataObject() = default;
};

} // namespace ShellCompat
