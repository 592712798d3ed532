#pragma once

#include "velkaro/transport/Transfer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Velkaro {

// A transport that opens the connections itself: GET to receive, PUT to
// send, from the given offset on, retried within a short window.
class ActiveHttp : public Transfer
{
public:
    bool receive(const std::string& url, std::uint64_t size, Writer writer,
                 std::uint64_t offset) override;
    bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override;
    bool hasNetworkError() const override { return m_networkError; }
    bool hasFileError() const override { return m_fileError; }

    // The state of one request, shared with libcurl's callbacks.
    struct Request;

private:
    struct EasyCleanup
    {
        void operator()(void* curl) const;
    };

    bool run(Request& request);
    long perform(Request& request);

    std::atomic<bool> m_networkError{false};
    std::atomic<bool> m_fileError{false};
    // Reused by the files of this transport, one after another.
    std::unique_ptr<void, EasyCleanup> m_curl;
};

} // namespace Velkaro
