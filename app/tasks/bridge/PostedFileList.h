#pragma once

#include "TransFileStateList.h"

#include <velkaro/transfer/TransferTask.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The file list a core transfer posts. It is taken on the core's event thread
// for the price of copying a pointer and a counter per file, since the core's
// other threads wait meanwhile. The names are converted on a thread of the
// list's own, which then hands the list on, so that neither the core's
// threads nor the GUI thread wait for thousands of them. The conversion is
// always over while the core task still lives (its objects are read there and
// never again; see RepeaterBase::releaseCoreObjects).
class PostedFileList : public std::enable_shared_from_this<PostedFileList>
{
public:
    using FileState = Velkaro::TransferTask::FileState;
    using HandOver = std::function<void(const std::shared_ptr<PostedFileList>& list)>;

    // Null entries are left out.
    explicit PostedFileList(const std::vector<FileState*>& files);

    // The file's position in the list, or -1. Compares addresses only, so
    // any thread may ask, before and after the conversion.
    int indexOf(const FileState* file) const;

    // Converts the names on a thread of their own and then calls handOver
    // there. Once, on a list that a shared pointer holds.
    void convert(HandOver handOver);
    // Returns once handOver has been called.
    void waitHandedOver() const;

    // Every file in state 1 (waiting) with the bytes it had when posted;
    // waits for the conversion. The GUI thread's only.
    const TransFileStateList& files() const;

private:
    // Converts the files from first up to end into the same positions of into.
    void convert(std::size_t first, std::size_t end, TransFileState* into) const;
    TransFileStateList convertAll() const;

    std::vector<const FileState*> m_files;
    std::vector<std::uint64_t> m_doneBytes;
    // Written before the list is shared, then only read.
    std::unordered_map<const FileState*, int> m_positions;
    // Written by the conversion before it is marked done, then only read.
    TransFileStateList m_list;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_converted = false;
    bool m_handedOver = false;

    static constexpr std::size_t FilesPerSlice = 1000;
    static constexpr std::size_t MaxSlices = 4;
};
