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
    m_positions.reserve(m_files.size());
    // A file listed twice keeps its first position.
    for (std::size_t i = 0; i < m_files.size(); ++i)
        m_positions.emplace(m_files[i], int(i));
    if (!m_files.empty())
        m_conversion = std::async(std::launch::async, [this] { return convert(); });
}

int PostedFileList::indexOf(const FileState* file) const
{
    const auto found = m_positions.find(file);
    return found == m_positions.end() ? -1 : found->second;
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
