/*
 * Keeps a transfer's files in order, next to an index that maps each id to the position of its
 * newest entry. Appending indexes the new entry. Removal shifts later positions down and hands the
 * id to an older duplicate. Replace writes through the index. The totals and counts scan the whole
 * list.
 */
#include "TransFileStateList.h"

#include <algorithm>

bool TransFileStateList::contains(const TransFileState& state) const
{
    // Matches by id only, so any entry with the same id counts as contained.
    return m_index.contains(state.id());
}

int TransFileStateList::indexOf(const TransFileState& state) const
{
    // Gives -1 when the id is absent, otherwise the position of the newest entry with that id.
    return m_index.value(state.id(), -1);
}

void TransFileStateList::reserve(int n)
{
    m_list.reserve(n);
    m_index.reserve(n);
}

void TransFileStateList::append(const TransFileState& state)
{
    // The index is written before the append, so count() is the new entry's position: 3 for a list
    // that already holds three entries.
    m_index.insert(state.id(), m_list.count());
    m_list.append(state);
}

void TransFileStateList::append(TransFileState&& state)
{
    m_index.insert(state.id(), m_list.count());
    m_list.append(std::move(state));
}

void TransFileStateList::removeAt(int i)
{
    if (i < 0 || i >= m_list.count())
        return;
    const QString id = m_list.at(i).id();
    // Whether the removed entry was the indexed (newest) one must be decided
    // before positions move, or a newer duplicate sitting right after it
    // would be taken for it.
    const bool wasIndexed = m_index.value(id, -1) == i;
    m_list.removeAt(i);
    // Each indexed position after i drops by one. Removing position 1 from [a, b, c] moves c's
    // index from 2 to 1.
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it.value() > i)
            --it.value();
    }
    if (!wasIndexed)
        return;
    // An older entry with the same id (if any) becomes the newest.
    for (int older = i - 1; older >= 0; --older) {
        if (m_list.at(older).id() == id) {
            m_index[id] = older;
            return;
        }
    }
    // No older entry carries the id, so the id leaves the index.
    m_index.remove(id);
}

void TransFileStateList::replace(const TransFileState& state)
{
    const auto indexed = m_index.constFind(state.id());
    if (indexed != m_index.constEnd())
        m_list[indexed.value()] = state;
}

qint64 TransFileStateList::totalSize() const
{
    qint64 sum = 0;
    for (const TransFileState& state : m_list)
        sum += state.fileSize();
    return sum;
}

qint64 TransFileStateList::transSize() const
{
    qint64 sum = 0;
    for (const TransFileState& state : m_list)
        sum += state.transSize();
    return sum;
}

int TransFileStateList::doneCount() const
{
    int done = 0;
    for (const TransFileState& state : m_list) {
        switch (state.state()) {
        case TransFileState::Server:
        case TransFileState::DirectActive:
        case TransFileState::DirectPassive:
        case TransFileState::Done:
            ++done;
            break;
        // The default state 0 and any value outside the enum count as not done.
        default:
            break;
        }
    }
    return done;
}

int TransFileStateList::completeCount() const
{
    // count_if returns a difference type, which is narrowed to int to match count().
    return static_cast<int>(
        std::count_if(m_list.cbegin(), m_list.cend(), [](const TransFileState& state) {
            return state.state() == TransFileState::Done;
        }));
}
