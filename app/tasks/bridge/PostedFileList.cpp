#include "PostedFileList.h"

#include "RepeaterTransfer.h"

#include <algorithm>
#include <future>
#include <thread>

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
}

int PostedFileList::indexOf(const FileState* file) const
{
    const auto found = m_positions.find(file);
    return found == m_positions.end() ? -1 : found->second;
}

void PostedFileList::convert(HandOver handOver)
{
    // The thread holds the list until it is done with it, and is never
    // joined: whichever thread lets go of the list last frees it, this one
    // included.
    std::thread([self = shared_from_this(), handOver = std::move(handOver)] {
        TransFileStateList list = self->convertAll();
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_list = std::move(list);
            self->m_converted = true;
        }
        self->m_changed.notify_all();
        handOver(self);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_handedOver = true;
        }
        self->m_changed.notify_all();
    }).detach();
}

void PostedFileList::waitHandedOver() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_handedOver; });
}

const TransFileStateList& PostedFileList::files() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_converted; });
    return m_list;
}

void PostedFileList::convert(std::size_t first, std::size_t end, TransFileState* into) const
{
    for (std::size_t i = first; i < end; ++i)
        into[i] = RepeaterTransfer::toTransFileState(*m_files[i], 0, m_doneBytes[i]);
}

TransFileStateList PostedFileList::convertAll() const
{
    // Most of a name's cost is memory touched for the first time, which
    // threads pay side by side: a long list is named in a few slices at
    // once, each into its own part of one block.
    const std::size_t count = m_files.size();
    const std::size_t slices = std::clamp<std::size_t>(count / FilesPerSlice, 1, MaxSlices);
    const std::size_t step = (count + slices - 1) / slices;
    std::vector<TransFileState> states(count);
    TransFileState* const into = states.data();
    std::vector<std::future<void>> others;
    for (std::size_t first = step; first < count; first += step) {
        const std::size_t end = std::min(first + step, count);
        others.push_back(std::async(std::launch::async,
                                    [this, first, end, into] { convert(first, end, into); }));
    }
    convert(0, std::min(step, count), into);
    for (std::future<void>& slice : others)
        slice.get();
    TransFileStateList list;
    list.reserve(int(count));
    for (TransFileState& state : states)
        list.append(std::move(state));
    return list;
}
