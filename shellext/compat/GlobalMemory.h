#pragma once

#include <cstddef>
#include <vector>

namespace ShellCompat {

// A block of movable memory that a data object hands out: it must be locked
// to reach its bytes. A block without bytes stands for discarded memory and
// cannot be locked.
class GlobalMemory
{
public:
    explicit GlobalMemory(std::vector<char> bytes = {});

    // The bytes, or null when the block cannot be locked.
    const char* lock();
    void unlock();

    std::size_t size() const { return m_bytes.size(); }
    int lockCount() const { return m_locks; }

private:
    std::vector<char> m_bytes;
    int m_locks = 0;
};

} // namespace ShellCompat
