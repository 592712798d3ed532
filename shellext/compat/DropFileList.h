#pragma once

#include "compat/GlobalMemory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ShellCompat {

// The list of dropped or selected files a data object carries: native paths
// (bytes, as the file system has them), each followed by a zero byte, the
// list ended by one more zero byte.
class DropFileList
{
public:
    static constexpr std::uint32_t CountIndex = 0xFFFFFFFFu;

    static std::vector<char> encode(const std::vector<std::string>& paths);

    // With index CountIndex: the number of paths. With a null buffer: the
    // length of path index in bytes, without its terminator. Otherwise copies
    // at most bufferSize - 1 bytes of the path and a terminator and returns the
    // number of bytes copied; 0 for an index out of range.
    static std::uint32_t queryFile(GlobalMemory& memory, std::uint32_t index, char* buffer,
                                   std::uint32_t bufferSize);
};

} // namespace ShellCompat
