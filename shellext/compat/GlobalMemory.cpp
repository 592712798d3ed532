/*
 * Keeps a byte block behind a lock count. lock hands out the bytes and counts the lock, and unlock
 * lowers the count but never below zero.
 */
#include "compat/GlobalMemory.h"

#include <utility>

namespace ShellCompat {

GlobalMemory::GlobalMemory(std::vector<char> bytes) : m_bytes(std::move(bytes)) {}

const char* GlobalMemory::lock()
{
    // An empty block returns null and leaves the count unchanged.
    if (m_bytes.empty())
        return nullptr;
    ++m_locks;
    return m_bytes.data();
}

void GlobalMemory::unlock()
{
    if (m_locks > 0)
        --m_locks;
}

} // namespace ShellCompat
