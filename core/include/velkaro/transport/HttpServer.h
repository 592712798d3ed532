#pragma once

#include "velkaro/transport/Transfer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velkaro {

// The one small HTTP server of the process, for passive transfers: the peer
// fetches registered files with GET (by "Range") or delivers them with PUT
// (by "Content-Range"). It runs while at least one transfer task runs and
// listens on the first free port of its list. All state is process-wide;
// passive transports derive from it for its registrations.
class HttpServer
{
public:
    // One registered transfer, keyed by its URL path.
    struct Entry
    {
        std::string url;
        // Set for a transfer the peer sends with PUT.
        Writer writer;
        // Set for a transfer the peer fetches with GET.
        Reader reader;
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        // The offset the latest connection reached.
        std::atomic<std::uint64_t> bytes{0};
        Transfer::EventFunction event;
        std::shared_ptr<const std::atomic<bool>> cancel;
        // A connection for this entry has ended.
        std::atomic<bool> done{false};

        // Serialises the calls into the registering transport; once the
        // transport stopped waiting (detached), late connections call nothing.
        std::mutex guard;
        bool detached = false;
    };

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

    // Waits until the peer is done with all the given registrations (or
    // stalls, or one of them is canceled), removes them and says whether all
    // their bytes arrived.
    static bool waitAll(const std::list<std::string>& urls);

protected:
    // Makes every waitAll look at its registrations again at once; a
    // transport calls it after raising its cancel flag.
    static void wakeWaits();

private:
    static std::shared_ptr<Entry> registerEntry(const std::string& url);
    // Both registrations: the entry keeps whichever of reader and writer is
    // given and leaves the other as it was.
    static void registerTransfer(const std::string& url, Reader reader, Writer writer,
                                 std::uint64_t offset, std::uint64_t size,
                                 Transfer::EventFunction event,
                                 std::shared_ptr<const std::atomic<bool>> cancel);
};

} // namespace Velkaro
