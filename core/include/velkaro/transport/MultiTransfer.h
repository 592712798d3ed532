#pragma once

#include "velkaro/transport/Transfer.h"

#include <cstdint>
#include <list>
#include <string>

namespace Velkaro {

// A transport whose receive and send only queue; transferAll then moves the
// whole queue together.
class MultiTransfer : public Transfer
{
public:
    struct FileInfo
    {
        std::string url;
        Writer writer;
        Reader reader;
        // With toFile: the bytes go to this local file (native path; empty:
        // they are only counted), through a writer made when the file's turn
        // comes, so that a long queue holds no open-file state per file.
        std::string file;
        bool toFile = false;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    bool receive(const std::string& url, std::uint64_t size, Writer writer,
                 std::uint64_t offset) override;
    bool receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                       std::uint64_t offset) override;
    bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override;

    virtual bool transferAll(unsigned int parallelNumber) = 0;

protected:
    const std::list<FileInfo>& queue() const { return m_queue; }
    // The queue moves once: what it held is dropped after its transferAll.
    void releaseQueue() { m_queue.clear(); }
    // The writer of a file queued by receiveToFile.
    Writer fileWriter(const FileInfo& file);

private:
    std::list<FileInfo> m_queue;
};

} // namespace Velkaro
