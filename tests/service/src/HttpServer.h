#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct MHD_Daemon;

namespace ParceloraService {

// An HTTP/1.1 server on one IPv4 address (127.0.0.1 unless told otherwise)
// with a thread per connection, so any number of requests can be held open at
// once (delays, long polls) without holding up the others.
class HttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Asked once the headers of a request are in (the request has no body
    // yet); a sink returned here takes the body instead of memory, and the
    // handler then gets the request with that sink.
    using SinkOpener = std::function<std::shared_ptr<BodySink>(const HttpRequest& head)>;

    // Larger request bodies are refused with 413.
    static constexpr size_t MaxBodyBytes = 64 * 1024 * 1024;

    explicit HttpServer(Handler handler);
    ~HttpServer();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on address:port (dotted IPv4; port 0 picks a free one). False,
    // with a reason, when the address or the port cannot be had.
    bool start(const std::string& address, std::uint16_t port, std::string& error);
    std::uint16_t port() const { return m_port; }
    // Closes every connection and waits for their threads; handlers that are
    // still running must have been released first.
    void stop();
    // Before start.
    void setSinkOpener(SinkOpener opener) { m_callbacks.opener = std::move(opener); }

    // What the library's callbacks reach.
    struct Callbacks
    {
        Handler handler;
        SinkOpener opener;
    };

private:
    struct DaemonStop
    {
        void operator()(MHD_Daemon* daemon) const;
    };

    Callbacks m_callbacks;
    std::unique_ptr<MHD_Daemon, DaemonStop> m_daemon;
    std::uint16_t m_port = 0;
};

} // namespace ParceloraService
