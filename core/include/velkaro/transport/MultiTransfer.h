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
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    bool receive(const std::string& url, std::uint64_t size, Writer writer,
                 std::uint64_t offset) override;
    bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override;

    virtual bool transferAll(unsigned int parallelNumber) = 0;

protected:
    const std::list<FileInfo>& queue() const { return m_queue; }

private:
    std::list<FileInfo> m_queue;
};

} // namespace Velkaro
