#pragma once

#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/MultiTransfer.h"

#include <memory>
#include <vector>

namespace Velkaro {

// Offers every queued file to the peer through the local HTTP server at
// once, as it is queued, and waits for the peer to fetch or deliver all of
// them.
class PassiveMultiHttp : public MultiTransfer, public HttpServer
{
public:
    // Registrations nobody waited for are withdrawn.
    ~PassiveMultiHttp() override;

    bool receive(const std::string& url, std::uint64_t size, Writer writer,
                 std::uint64_t offset) override;
    bool receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                       std::uint64_t offset) override;
    bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override;
    bool sendFromFile(const std::wstring& path, std::uint64_t offset, const std::string& url,
                      SourceCheck check = {}) override;
    bool transferAll(unsigned int parallelNumber) override;
    // Also ends a wait for a peer that has not come (or stalls) at once.
    void cancel() override;

private:
    std::vector<std::shared_ptr<ServerEntry>> m_entries;
};

} // namespace Velkaro
