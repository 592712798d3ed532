/*
 * Serves as a reference-counted data object that offers a list of paths as a drop-file list in
 * global memory, or offers nothing, or offers empty memory, depending on its kind. GetData gives
 * every medium a share of the one memory block, which lets tests count media not yet released.
 */
#include "TestDataObject.h"

#include "compat/DropFileList.h"
#include "compat/InterfaceTable.h"

namespace ShellExtTest {

using namespace ShellCompat;

namespace {
// The answer for a format the object does not offer.
constexpr HResult ResultFormatNotOffered = toResult(0x80040064u);
} // namespace

ComPtr<TestDataObject> TestDataObject::create(const std::vector<std::string>& paths, Kind kind)
{
    ComPtr<TestDataObject> object;
    object.attach(new TestDataObject(paths, kind));
    return object;
}

// DiscardedMemory gets an empty buffer instead of the encoded list.
TestDataObject::TestDataObject(const std::vector<std::string>& paths, Kind kind)
    : m_kind(kind),
      m_memory(std::make_shared<GlobalMemory>(
          kind == Kind::DiscardedMemory ? std::vector<char>{} : DropFileList::encode(paths)))
{
}

HResult TestDataObject::QueryInterface(const Guid& iid, void** object)
{
    const InterfaceEntry table[] = {{&IidDataObject, static_cast<DataObject*>(this)}};
    // Only the data-object interface is answered.
    return searchInterface(this, table, 1, iid, object);
}

std::uint32_t TestDataObject::AddRef()
{
    return m_refCount.fetch_add(1) + 1;
}

std::uint32_t TestDataObject::Release()
{
    std::uint32_t count = m_refCount.fetch_sub(1) - 1;
    // The object deletes itself on its last release.
    if (count == 0)
        delete this;
    return count;
}

HResult TestDataObject::GetData(const FormatRequest& format, StorageMedium* medium)
{
    if (!medium)
        return ResultInvalidArgument;
    // The request must name drop files, the content aspect and allow global memory among its
    // storage bits; any other request is refused.
    if (m_kind == Kind::NoDropList || format.format != FormatDropFiles ||
        format.aspect != AspectContent || !(format.storage & StorageGlobalMemory))
        return ResultFormatNotOffered;
    medium->storage = StorageGlobalMemory;
    // The medium shares the block, which raises use_count and so outstandingMedia.
    medium->global = m_memory;
    medium->releaseOwner = nullptr;
    return ResultOk;
}

} // namespace ShellExtTest
