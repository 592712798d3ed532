#pragma once

#include "TransFileStateList.h"

#include <velkaro/transfer/TransferTask.h>

#include <cstdint>
#include <future>
#include <unordered_map>
#include <vector>

// The file list a core transfer posts. It is taken on the core's event thread
// for the price of copying a pointer and a counter per file, since the core's
// other threads wait meanwhile. The names are converted on a thread of the
// list's own, started then, so that neither the core's threads nor the GUI
// thread pay for thousands of them; files() waits for that conversion, which
// is always taken while the core task still lives (its objects are read there
// and never again).
class PostedFileList
{
public:
    using FileState = Velkaro::TransferTask::FileState;

    // Null entries are left out.
    explicit PostedFileList(const std::vector<FileState*>& files);

    // The file's position in the list, or -1. Compares addresses only, so
    // any thread may ask, before and after the conversion.
    int indexOf(const FileState* file) const;

    // Every file in state 1 (waiting) with the bytes it had when posted. The
    // GUI thread's only.
    const TransFileStateList& files();

private:
    std::vector<const FileState*> m_files;
    std::vector<std::uint64_t> m_doneBytes;
    // Written before the list is shared, then only read.
    std::unordered_map<const FileState*, int> m_positions;
    TransFileStateList m_list;
    bool m_converted = false;
    // Last, so that it ends before what it reads goes.
    std::future<TransFileStateList> m_conversion;

    TransFileStateList convert() const;
    std::vector<TransFileState> convert(std::size_t first, std::size_t end) const;

    static constexpr std::size_t FilesPerSlice = 1000;
    static constexpr std::size_t MaxSlices = 4;
};
