#pragma once

#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/Transfer.h"

namespace Velkaro {

// A transport that waits for the peer: it registers the file with the local
// HTTP server and returns once the peer fetched or delivered it.
class PassiveHttp : public Transfer, public HttpServer
{
public:
    bool receive(const std::string& url, std::uint64_t size, Writer writer,
                 std::uint64_t offset) override;
    // The peer's PUT goes straight into the file.
    bool receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                       std::uint64_t offset) override;
    bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override;
    // The peer's GET is answered from the file's descriptor.
    bool sendFromFile(const std::wstring& path, std::uint64_t offset, const std::string& url,
                      SourceCheck check = {}) override;
    // Also ends a wait for a peer that has not come (or stalls) at once.
    void cancel() override;

private:
    bool serve(Registration registration);
};

} // namespace Velkaro
