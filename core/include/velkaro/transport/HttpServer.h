#pragma once

#include "velkaro/transport/Transfer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Velkaro {

class ServerEntry;

// The one small HTTP server of the process, for passive transfers: the peer
// fetches registered files with GET (by "Range") or delivers them with PUT
// (by "Content-Range"). It runs while at least one transfer task runs and
// listens on the first free port of its list. All state is process-wide;
// passive transports derive from it for its registrations.
//
// A few library threads serve every connection (epoll), within limits on
// connections in all and per address and a deadline for request headers, so
// idle or slow clients cannot crowd out the peer.
class HttpServer
{
public:
    // What a passive transport offers the peer at one URL.
    struct Registration
    {
        std::string url;
        // Where the data begins and ends.
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        // The peer's GET reads from reader, its PUT goes to writer; or, with
        // file set, to or from that local file (native path) directly.
        Reader reader;
        Writer writer;
        std::string file;
        bool fileReceives = false;
        Transfer::EventFunction event;
        // The registering transport's shared state: canceled flag, speed
        // limit and open files.
        std::shared_ptr<Transfer::Shared> owner;
        // The canceled flag of a registration without an owner.
        std::shared_ptr<const std::atomic<bool>> cancel;
        // A local file to send: asked as its last byte goes.
        SourceCheck check;
    };

    // How many connections the server holds at once, in all and from one
    // address.
    struct ConnectionLimits
    {
        unsigned total = 0;
        unsigned perAddress = 0;
    };
    static ConnectionLimits connectionLimits();

    static void start();
    static void stop();
    static int port();

    // The ports tried in order; the production list unless overridden here
    // or by the environment variable PARCELORA_HTTP_PORTS ("p1,p2,...").
    // An empty list restores the default.
    static void setPorts(const std::vector<int>& ports);
    static std::vector<int> ports();

    // The registration key of a URL: the text after its host and port.
    static std::string pathOf(const std::string& url);

    static void registerReceive(const std::string& url, std::uint64_t size, Writer writer,
                                std::uint64_t offset, Transfer::EventFunction event,
                                std::shared_ptr<const std::atomic<bool>> cancel);
    static void registerSend(Reader reader, std::uint64_t offset, std::uint64_t size,
                             const std::string& url, Transfer::EventFunction event,
                             std::shared_ptr<const std::atomic<bool>> cancel);

    // Waits until the peer has delivered or fetched every byte of all the
    // given registrations (or stalls, or one of them is canceled or fails),
    // removes them and says whether all their bytes arrived.
    static bool waitAll(const std::list<std::string>& urls);

protected:
    // A registration that reports to transport and follows its cancel flag.
    static Registration registrationFor(Transfer& transport, const std::string& url,
                                        std::uint64_t offset, std::uint64_t size);
    // The same for a local file: the peer's GET is served from it, or its
    // PUT written into it. False when a file to send does not exist.
    static bool fileRegistrationFor(Transfer& transport, const std::string& url,
                                    std::uint64_t offset, std::uint64_t size,
                                    const std::wstring& path, bool receive,
                                    Registration& registration);
    static std::shared_ptr<ServerEntry> registerTransfer(Registration registration);
    // waitAll over registrations at hand.
    static bool waitFor(const std::vector<std::shared_ptr<ServerEntry>>& entries);
    // Removes registrations that nobody will wait for.
    static void abandon(const std::vector<std::shared_ptr<ServerEntry>>& entries);
    // Makes every waitAll look at its registrations again at once; a
    // transport calls it after raising its cancel flag.
    static void wakeWaits();
};

} // namespace Velkaro
