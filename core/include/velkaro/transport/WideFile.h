#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velkaro {

// A file descriptor opened from a wide path. Wide paths are turned into UTF-8
// (TextCodec) for the system calls; offsets and sizes are 64-bit. The
// descriptor is closed with the object. Not thread-safe: callers that share
// one serialise access themselves.
class WideFile
{
public:
    enum class Mode
    {
        Read,
        // Opens or creates for writing and keeps the contents.
        Write,
        // Creates the file for writing; fails when anything is at the path
        // already, which is then someone else's.
        Create,
    };

    WideFile() = default;
    ~WideFile();
    WideFile(WideFile&& other) noexcept;
    WideFile& operator=(WideFile&& other) noexcept;
    WideFile(const WideFile&) = delete;
    WideFile& operator=(const WideFile&) = delete;

    bool open(const std::wstring& path, Mode mode);
    // The same with the path in the system's form (nativePath).
    bool openNative(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Takes over a descriptor opened elsewhere (closing the one held).
    void adopt(int fd);

    // Reads and writes name their offset and never use or move the
    // descriptor's position: a descriptor may be a copy of one that others
    // read or write through, and copies share that position.
    //
    // Up to length bytes from offset; the count read, 0 at the end, -1 on
    // failure.
    std::int64_t readAt(char* buffer, std::size_t length, std::uint64_t offset);
    // All length bytes at offset, or -1 when any of them could not be
    // written.
    std::int64_t writeAt(const char* data, std::size_t length, std::uint64_t offset);
    // The open file's current size; false when it cannot be read.
    bool size(std::uint64_t& size) const;

    static std::string nativePath(const std::wstring& path);
    static bool exists(const std::wstring& path);
    // The size of an existing file; false when it cannot be read.
    static bool sizeOf(const std::wstring& path, std::uint64_t& size);

private:
    int m_fd = -1;
};

} // namespace Velkaro
