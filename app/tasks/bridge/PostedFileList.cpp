#include "PostedFileList.h"

#include "RepeaterTransfer.h"

#include <algorithm>

PostedFileList::PostedFileList(const std::vector<FileState*>& files)
{
    m_files.reserve(files.size());
    m_doneBytes.reserve(files.size());
    for (const FileState* file : files) {
        if (!file)
            continue;
        m_files.push_back(file);
        m_doneBytes.push_back(file->doneBytes.load());
    }
    // At most half full, so that a search ends after a few slots.
    int bits = 1;
    while ((std::size_t(1) << bits) < 2 * m_files.size())
        ++bits;
    m_shift = 64 - bits;
    m_slots.assign(std::size_t(1) << bits, 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        std::size_t slot = slotOf(m_files[i]);
        // A file listed twice keeps its first position.
        while (m_slots[slot] != 0 && m_files[std::size_t(m_slots[slot] - 1)] != m_files[i])
            slot = (slot + 1) & mask;
        if (m_slots[slot] == 0)
            m_slots[slot] = int(i) + 1;
    }
    if (!m_files.empty())
        m_conversion = std::async(std::launch::async, [this] { return convert(); });
}

std::size_t PostedFileList::slotOf(const FileState* file) const
{
    // Fibonacci hashing of the address; its low bits are alignment.
    const std::uint64_t value = std::uint64_t(reinterpret_cast<std::uintptr_t>(file)) >> 4;
    return std::size_t((value * 0x9e3779b97f4a7c15ull) >> m_shift);
}

int PostedFileList::indexOf(const FileState* file) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = slotOf(file);; slot = (slot + 1) & mask) {
        const int entry = m_slots[slot];
        if (entry == 0)
            return -1;
        if (m_files[std::size_t(entry - 1)] == file)
            return entry - 1;
    }
}

const TransFileStateList& PostedFileList::files()
{
    if (!m_converted) {
        m_converted = true;
        if (m_conversion.valid())
            m_list = m_conversion.get();
    }
    return m_list;
}

std::vector<TransFileState> PostedFileList::convert(std::size_t first, std::size_t end) const
{
    std::vector<TransFileState> states;
    states.reserve(end - first);
    for (std::size_t i = first; i < end; ++i)
        states.push_back(RepeaterTransfer::toTransFileState(*m_files[i], 0, m_doneBytes[i]));
    return states;
}

TransFileStateList PostedFileList::convert() const
{
    // Most of a name's cost is memory touched for the first time, which
    // threads pay side by side: a long list is named in a few slices at once.
    const std::size_t slices =
        std::clamp<std::size_t>(m_files.size() / FilesPerSlice, 1, MaxSlices);
    const std::size_t step = (m_files.size() + slices - 1) / slices;
    std::vector<std::future<std::vector<TransFileState>>> others;
    for (std::size_t first = step; first < m_files.size(); first += step) {
        const std::size_t end = std::min(first + step, m_files.size());
        others.push_back(
            std::async(std::launch::async, [this, first, end] { return convert(first, end); }));
    }
    TransFileStateList list;
    for (const TransFileState& state : convert(0, std::min(step, m_files.size())))
        list.append(state);
    for (std::future<std::vector<TransFileState>>& slice : others) {
        for (const TransFileState& state : slice.get())
            list.append(state);
    }
    return list;
}
