/*
 * Builds and reads file lists made of zero-terminated paths followed by one more zero byte. encode
 * writes this form, and queryFile walks a locked memory block entry by entry, counting paths or
 * copying out one of them.
 */
#include "compat/DropFileList.h"

#include <algorithm>
#include <cstring>

namespace ShellCompat {

std::vector<char> DropFileList::encode(const std::vector<std::string>& paths)
{
    std::vector<char> bytes;
    for (const std::string& path : paths) {
        // {"a", "bc"} becomes a\0bc\0\0, six bytes in all. An empty list becomes a single zero
        // byte.
        bytes.insert(bytes.end(), path.begin(), path.end());
        bytes.push_back('\0');
    }
    bytes.push_back('\0');
    return bytes;
}

std::uint32_t DropFileList::queryFile(GlobalMemory& memory, std::uint32_t index, char* buffer,
                                      std::uint32_t bufferSize)
{
    const char* data = memory.lock();
    // A block that cannot be locked answers 0 even to a count request. No unlock is needed here
    // because lock did not count it.
    if (!data)
        return 0;
    const char* end = data + memory.size();
    const char* cursor = data;
    std::uint32_t current = 0;
    std::uint32_t result = 0;
    bool found = false;
    // An empty entry ends the list; a list without its final terminator ends
    // with the block.
    while (cursor < end && *cursor != '\0') {
        const char* stop = static_cast<const char*>(std::memchr(cursor, '\0', end - cursor));
        if (!stop)
            stop = end;
        // With CountIndex no entry matches, so the loop runs to the end and current ends up as the
        // number of paths.
        if (index != CountIndex && current == index) {
            std::size_t length = static_cast<std::size_t>(stop - cursor);
            if (!buffer) {
                result = static_cast<std::uint32_t>(length);
            } else if (bufferSize > 0) {
                // A 10-byte path with bufferSize 4 copies 3 bytes plus a terminator and returns 3.
                // A non-null buffer with size 0 copies nothing and returns 0.
                std::size_t copied = std::min<std::size_t>(length, bufferSize - 1);
                std::memcpy(buffer, cursor, copied);
                buffer[copied] = '\0';
                result = static_cast<std::uint32_t>(copied);
            }
            found = true;
            break;
        }
        ++current;
        // When the last path had no terminator, stop is end, so the cursor passes end and the loop
        // stops.
        cursor = stop + 1;
    }
    // The unlock matches the lock above on every path that reaches this line, including after the
    // break.
    memory.unlock();
    if (index == CountIndex)
        return current;
    return found ? result : 0;
}

} // namespace ShellCompat
