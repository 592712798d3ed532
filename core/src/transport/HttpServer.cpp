/*
 * Runs one libmicrohttpd daemon for the whole process, shared by every passive transport through a
 * user count, and keeps a table of registered transfers that the request callbacks serve. A
 * transport registers entries with registerTransfer, then blocks in waitFor until they finish,
 * stall or see a cancel flag; cancel paths call wakeWaits so that a blocked wait looks at its
 * flags again. All shared data lives in one State that is never destroyed, with separate mutexes
 * for ports, waits and start/stop. Each start must be matched by a stop, and an atexit hook stops
 * the daemon before static teardown.
 */
#include "velkaro/transport/HttpServer.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/transport/ConnectionWatch.h"
#include "velkaro/transport/EntryTable.h"
#include "velkaro/transport/ServerEntry.h"
#include "velkaro/transport/ServerRequest.h"
#include "velkaro/transport/WaitGroup.h"
#include "velkaro/transport/WideFile.h"

#include <sys/resource.h>

#include <microhttpd.h>
#include <uriparser/Uri.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <unordered_set>

namespace Velkaro {

namespace {

// Library threads that serve all connections between them.
constexpr unsigned int ServerThreads = 4;

// Deleter that lets the unique_ptr below stop the daemon when it is reset.
struct DaemonStop
{
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};

// Each mutex guards only the fields that follow it, up to the next mutex; entries relies on its
// own locking.
struct State
{
    std::mutex portsMutex;
    // Candidates set by setPorts, tried in order; while empty, ports() falls back to defaultPorts.
    std::vector<int> ports;

    std::mutex waitsMutex;
    // Groups currently blocked in waitFor, so wakeWaits can reach them; each is removed by its own
    // waitFor before that call returns, so the raw pointers stay valid.
    std::vector<WaitGroup*> waits;

    // Lookups go through pathOf of a URL, so entries are found by path and query, whatever host or
    // port the peer used.
    EntryTable entries;

    std::mutex startMutex;
    // Zero until a daemon first listens; stopDaemon leaves it at the last port.
    int port = 0;
    // Starts not yet matched by a stop, including starts that found no free port.
    int users = 0;
    // Set once the process has begun to exit: no daemon starts after that.
    bool exiting = false;
    // Set only when atexit accepts the hook, so a failed registration is tried again on the next
    // start.
    bool exitStopRegistered = false;
    // Members go in reverse order: the daemon first, as its connections use
    // the others until it has stopped.
    std::unique_ptr<ConnectionWatch> watch;
    std::unique_ptr<ServerRequest::Context> context;
    std::unique_ptr<MHD_Daemon, DaemonStop> daemon;
};

// The state is never destroyed: exit() (the display gone, say) runs the
// static destructors while transfer threads may still start, stop or serve
// through it, and its mutex must outlive them all. The daemon itself is
// stopped once, by the last user or by stopAtExit, whichever comes first.
State& state()
{
    // A union member is destroyed only when its destructor is called.
    union Holder {
        State value;
        Holder() : value() {}
        // Empty, so State's destructor never runs.
        ~Holder() {}
    };
    // Function-local static: built on first use, thread-safely.
    static Holder holder;
    return holder.value;
}

// Under startMutex.
void stopDaemon(State& s)
{
    logText("Stop daemon\n");
    // Stopped first, so no library thread is left using the context and watch released next.
    s.daemon.reset();
    s.context.reset();
    s.watch.reset();
}

// Registered when the first daemon starts, so that it runs before the static
// state of the rest of the process that the library's threads use is gone.
void stopAtExit()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    // Set even when no daemon runs, so that any later start refuses.
    s.exiting = true;
    if (s.daemon)
        stopDaemon(s);
}

// Reads a comma-separated list from the environment; an item is kept only when it is wholly a
// decimal number from 1 to 65535. For example "9000,abc,70000,,9001" gives {9000, 9001}: the empty
// item parses as 0 and is dropped, and "9000 " with a trailing space is dropped too. With nothing
// kept, a fixed list is used.
std::vector<int> defaultPorts()
{
    const char* text = std::getenv("PARCELORA_HTTP_PORTS");
    std::vector<int> ports;
    if (text && *text) {
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            char* end = nullptr;
            const long port = std::strtol(item.c_str(), &end, 10);
            if (end && *end == '\0' && port > 0 && port < 65536)
                ports.push_back(static_cast<int>(port));
        }
    }
    if (ports.empty())
        ports = {8080, 8000, 8888, 8668, 3882};
    return ports;
}

// The daemon's timeout is in whole seconds: divides and rounds down, but never below 1, so 2500 ms
// gives 2 and 400 ms (or a negative value) gives 1.
unsigned int wholeSeconds(Delays::ms delay)
{
    return static_cast<unsigned int>(std::max<long long>(1, delay.count() / 1000));
}

} // namespace

HttpServer::ConnectionLimits HttpServer::connectionLimits()
{
    // A quarter of the descriptors at most (a little more for a moment while
    // idle connections make way), so that files, the other transports and
    // the rest of the process always have theirs.
    rlimit limit{};
    rlim_t descriptors = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        descriptors = limit.rlim_cur;
    ConnectionLimits limits;
    // Examples: a limit of 1024 gives total 256 and perAddress 64; 65536 gives 16384, clamped to
    // 512, and perAddress 64; 40 gives 10, raised to 16, and perAddress 4. A failing or unlimited
    // getrlimit counts as 1024.
    limits.total = static_cast<unsigned>(std::clamp<rlim_t>(descriptors / 4, 16, 512));
    limits.perAddress = std::min(64u, limits.total / 4);
    return limits;
}

void HttpServer::start()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    // Counted before any early return, so that every start, even a refused one, pairs with one
    // stop.
    ++s.users;
    if (s.daemon) {
        logText("daemon is running\n");
        return;
    }
    if (s.exiting) {
        logText("the process is ending: daemon not started\n");
        return;
    }
    if (!s.exitStopRegistered)
        s.exitStopRegistered = std::atexit(stopAtExit) == 0;
    const ConnectionLimits limits = connectionLimits();
    // The watch holds the limits and makes idle connections give way to
    // newcomers; the library's own limits stand further out, as a backstop
    // that leaves room for the newcomers the watch decides about.
    s.watch = std::make_unique<ConnectionWatch>(Delays::scaled(Delays::LocalServerHeaderDeadline),
                                                Delays::scaled(Delays::LocalServerWatchStep),
                                                limits.total, limits.perAddress);
    // With total 256 and perAddress 64, the library gets 320 and 128.
    const unsigned hardTotal = limits.total + limits.total / 4;
    const unsigned hardPerAddress = 2 * limits.perAddress;
    s.context =
        std::make_unique<ServerRequest::Context>(ServerRequest::Context{s.entries, *s.watch});
    // The same context reaches the access handler and every notify callback; it and the watch must
    // outlive the daemon.
    void* context = s.context.get();
    // The first port the daemon can bind wins; later candidates are not tried.
    for (int candidate : ports()) {
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_EPOLL_INTERNAL_THREAD, static_cast<uint16_t>(candidate), nullptr, nullptr,
            &ServerRequest::access, context, MHD_OPTION_THREAD_POOL_SIZE, ServerThreads,
            MHD_OPTION_CONNECTION_LIMIT, hardTotal, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
            hardPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
            wholeSeconds(Delays::scaled(Delays::LocalServerConnectionTimeout)),
            MHD_OPTION_NOTIFY_COMPLETED, &ServerRequest::completed, context,
            MHD_OPTION_NOTIFY_CONNECTION, &ServerRequest::connection, context,
            MHD_OPTION_URI_LOG_CALLBACK, &ServerRequest::begun, context, MHD_OPTION_END);
        if (daemon) {
            s.daemon.reset(daemon);
            s.port = candidate;
            logFormat(boost::format("Listen port: %1%\n") % candidate);
            return;
        }
    }
    // No port could be bound: nothing is listening, and users stays counted until the matching
    // stop.
    s.context.reset();
    s.watch.reset();
    std::cerr << "MHD_start_daemon failed!" << std::endl;
}

void HttpServer::stop()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    // Every start counted a user, also one that found no free port.
    if (s.users > 0)
        --s.users;
    if (!s.daemon) {
        logText("daemon is not running\n");
        return;
    }
    // The daemon goes only when the last user has left.
    if (s.users > 0) {
        logText("daemon is still running\n");
        return;
    }
    stopDaemon(s);
}

int HttpServer::port()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    return s.port;
}

void HttpServer::setPorts(const std::vector<int>& ports)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.portsMutex);
    s.ports = ports;
}

std::vector<int> HttpServer::ports()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.portsMutex);
    // Reads the environment again on each call while no ports were set.
    return s.ports.empty() ? defaultPorts() : s.ports;
}

void HttpServer::wakeWaits()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.waitsMutex);
    // Each group re-checks its cancel flags on waking; holding waitsMutex keeps waitFor from
    // removing a group meanwhile.
    for (WaitGroup* wait : s.waits)
        wait->wake();
}

std::string HttpServer::pathOf(const std::string& url)
{
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS)
        return {};
    const char* from = nullptr;
    if (uri.portText.first)
        from = uri.portText.afterLast;
    else if (uri.hostText.first)
        from = uri.hostText.afterLast;
    // For an IPv6 host without a port, the host text ends before its closing bracket, which is
    // skipped here.
    if (from && *from == ']')
        ++from;
    std::string key = from ? std::string(from) : url;
    uriFreeUriMembersA(&uri);
    return key;
}

HttpServer::Registration HttpServer::registrationFor(Transfer& transport, const std::string& url,
                                                     std::uint64_t offset, std::uint64_t size)
{
    Registration registration;
    registration.url = url;
    registration.offset = offset;
    registration.size = size;
    // Captures the transport by reference; ServerEntry::leave drops this function when the wait
    // ends, after which it is no longer called.
    registration.event = [&transport](const std::string& u, std::uint64_t o, std::uint64_t n,
                                      Transfer::EventType t) { transport.notify(u, o, n, t); };
    registration.owner = transport.shared();
    return registration;
}

bool HttpServer::fileRegistrationFor(Transfer& transport, const std::string& url,
                                     std::uint64_t offset, std::uint64_t size,
                                     const std::wstring& path, bool receive,
                                     Registration& registration)
{
    // For a send, size is replaced by the file's size; false when that size cannot be read. A
    // receive does not touch the file here.
    if (!receive && !WideFile::sizeOf(path, size))
        return false;
    registration = registrationFor(transport, url, offset, size);
    registration.file = WideFile::nativePath(path);
    registration.fileReceives = receive;
    return true;
}

std::shared_ptr<ServerEntry> HttpServer::registerTransfer(Registration registration)
{
    auto entry = std::make_shared<ServerEntry>(std::move(registration));
    {
        // Begun under the entry's lock and before insertion, so an offset past the size has
        // already failed before any request can find the entry.
        auto lock = entry->lock();
        entry->begin();
    }
    state().entries.insert(entry);
    return entry;
}

void HttpServer::registerReceive(const std::string& url, std::uint64_t size, Writer writer,
                                 std::uint64_t offset, Transfer::EventFunction event,
                                 std::shared_ptr<const std::atomic<bool>> cancel)
{
    // The entry is not kept and nobody waits on it here; with no owner, only the given flag can
    // cancel it.
    registerTransfer({url,
                      offset,
                      size,
                      Reader(),
                      std::move(writer),
                      {},
                      false,
                      std::move(event),
                      nullptr,
                      std::move(cancel),
                      {}});
}

void HttpServer::registerSend(Reader reader, std::uint64_t offset, std::uint64_t size,
                              const std::string& url, Transfer::EventFunction event,
                              std::shared_ptr<const std::atomic<bool>> cancel)
{
    registerTransfer({url,
                      offset,
                      size,
                      std::move(reader),
                      Writer(),
                      {},
                      false,
                      std::move(event),
                      nullptr,
                      std::move(cancel),
                      {}});
}

bool HttpServer::waitAll(const std::list<std::string>& urls)
{
    State& s = state();
    std::vector<std::shared_ptr<ServerEntry>> entries;
    std::unordered_set<const ServerEntry*> seen;
    for (const std::string& url : urls) {
        // The same entry reached through two URLs is waited for once; unknown URLs are skipped.
        std::shared_ptr<ServerEntry> entry = s.entries.find(pathOf(url));
        if (entry && seen.insert(entry.get()).second)
            entries.push_back(std::move(entry));
    }
    // False when none of the URLs is registered.
    if (entries.empty())
        return false;
    return waitFor(entries);
}

bool HttpServer::waitFor(const std::vector<std::shared_ptr<ServerEntry>>& entries)
{
    State& s = state();
    // The stall allowance grows one step for each full 200 entries: 450 entries add two steps, 199
    // add none.
    const auto stall =
        Delays::scaled(Delays::LocalServerStall +
                       Delays::LocalServerStallPer200 * static_cast<int>(entries.size() / 200)) +
        Delays::scaled(Delays::LocalServerWaitSlack);
    auto group = std::make_shared<WaitGroup>(stall);
    // Usually one transport, one flag.
    std::vector<const std::atomic<bool>*> flags;
    for (const auto& entry : entries) {
        auto lock = entry->lock();
        // Only open entries count in the group; finished or failed ones are still detached below.
        if (entry->join(group))
            group->add();
        const std::atomic<bool>* flag = entry->cancelFlag();
        if (flag && std::find(flags.begin(), flags.end(), flag) == flags.end())
            flags.push_back(flag);
    }
    {
        std::lock_guard<std::mutex> lock(s.waitsMutex);
        // Registered before waiting, so a cancel during the wait can wake it.
        s.waits.push_back(group.get());
    }
    group->wait([&flags] {
        return std::any_of(flags.begin(), flags.end(),
                           [](const std::atomic<bool>* flag) { return flag->load(); });
    });
    {
        std::lock_guard<std::mutex> lock(s.waitsMutex);
        s.waits.erase(std::find(s.waits.begin(), s.waits.end(), group.get()));
    }
    bool complete = true;
    for (const auto& entry : entries) {
        // Removed from the table before it is detached, so a new request no longer finds an entry
        // that is being detached.
        s.entries.remove(*entry);
        auto lock = entry->lock();
        // leave is called first, so every entry is detached even after one has failed; the result
        // is true only if all were complete.
        complete = entry->leave() && complete;
    }
    return complete;
}

// Detaches the entries like the end of waitFor, without waiting and ignoring whether they
// completed.
void HttpServer::abandon(const std::vector<std::shared_ptr<ServerEntry>>& entries)
{
    State& s = state();
    for (const auto& entry : entries) {
        s.entries.remove(*entry);
        auto lock = entry->lock();
        entry->leave();
    }
}

} // namespace Velkaro
