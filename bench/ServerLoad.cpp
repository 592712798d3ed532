// The sender's local HTTP server under load, over loopback with the
// command-line driver and the service double, sender and receiver each a
// process of its own:
// - one large file sent directly, alone and while another client holds
//   thousands of idle connections and dozens of slow-header connections to
//   the sender's server (from another loopback address, as a host on the
//   network would), with the sender's threads and memory;
// - many small files sent directly, with the sender's CPU time and memory;
// - the same files offered by the local server alone (in this process) and
//   fetched by curl over a few reused connections: what registering and
//   serving them costs the server.
#include "BenchProcess.h"
#include "BenchSupport.h"
#include "HostileClient.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/PassiveMultiHttp.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = BenchSupport::Clock;

namespace {

// Printed to stdout for --help and to stderr after a bad option; it lists every option parse
// accepts, --hostile-from included.
const char* const Usage =
    "usage: parcelora-bench-server-load [--big-mib N] [--files N] [--file-bytes N] [--runs N]\n"
    "                                   [--idle N] [--slow N] [--work DIR] [--bin DIR]\n"
    "  --big-mib N     size of the large file (default 1024)\n"
    "  --files N       how many small files (default 100000; 0 skips the case)\n"
    "  --file-bytes N  size of each small file (default 1024)\n"
    "  --runs N        runs of the large file per case, best taken (default 3)\n"
    "  --idle N        idle connections of the hostile client (default 2000)\n"
    "  --slow N        slow-header connections of the hostile client (default 50)\n"
    "  --hostile-from ADDR  the hostile client's address (default 127.0.0.2; the\n"
    "                  receiver connects from 127.0.0.1)\n";

// Defaults for one run, changed only by parse; every size and count is taken as given, except
// runs, which parse keeps at 1 or more.
struct Settings
{
    std::uint64_t bigMib = 1024;
    int files = 100000;
    std::size_t fileBytes = 1024;
    int runs = 3;
    int idle = 2000;
    int slow = 50;
    std::string hostileFrom = "127.0.0.2";
    // main empties this folder before the bench and removes it afterwards, so it must not hold
    // anything to keep.
    fs::path work = fs::temp_directory_path() / "parcelora-bench-server-load";
    std::string bin = PARCELORA_BENCH_BIN_DIR;
};

using BenchSupport::freePort;
using BenchSupport::secondsSince;

// Fills a file with a repeating block of pseudo-random bytes.
void fillFile(const fs::path& path, std::uint64_t size, unsigned seed)
{
    // Built once on the first call and shared by every later one: 1 MiB from a xorshift generator,
    // the low byte of each step kept.
    static std::vector<char> block;
    if (block.empty()) {
        block.resize(1 << 20);
        std::uint32_t x = 2463534242u;
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
    }
    std::ofstream out(path, std::ios::binary);
    std::uint64_t done = 0;
    // The seed only picks where in the block writing starts, 0 to 4095 bytes in, so files of
    // different seeds below 4096 apart start with different bytes; each write runs from there to
    // the block's end.
    const std::size_t shift = seed % 4096;
    // Example: 1 GiB with seed 1 takes 1,024 writes of 1,048,575 bytes and a last one of 1,024; a
    // 1,024-byte file with seed 7 is one write of block bytes 7 to 1,030.
    while (done < size) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size() - shift, size - done));
        out.write(block.data() + shift, static_cast<std::streamsize>(n));
        done += n;
    }
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    // Different sizes or a missing copy end it at once; fs::file_size without an error code throws
    // when a itself is missing.
    if (!fs::exists(b) || fs::file_size(a) != fs::file_size(b))
        return false;
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    std::vector<char> p(1 << 20);
    std::vector<char> q(1 << 20);
    // Both files are read in 1 MiB steps side by side; with equal sizes each step reads the same
    // count from both, and the loop ends when the reads reach the end.
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return true;
}

// This process's CPU time so far, in seconds.
double cpuSeconds()
{
    // RUSAGE_SELF adds up every thread of this process, so work on any of them, the serving thread
    // of serveAlone included, counts here.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What the kernel tells about a process: peak threads and memory while it
// runs, its CPU time once it has ended (before it is reaped).
class ProcessWatch
{
public:
    // m_thread is declared last, so every other member is set before run starts on the new thread
    // as soon as the object is built.
    explicit ProcessWatch(pid_t pid) : m_pid(pid), m_thread([this] { run(); }) {}
    // run checks m_stop between passes, so the join waits at most one pass and its 20 ms sleep.
    ~ProcessWatch()
    {
        m_stop = true;
        m_thread.join();
    }

    // Waits until the process has ended.
    void waitForEnd()
    {
        // Polls every 10 ms and returns only once run has seen the process end or vanish; for a
        // process that keeps running it never returns.
        while (!m_ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    int maxThreads() const { return m_maxThreads; }
    double peakRssMib() const { return static_cast<double>(m_peakRssKib) / 1024; }
    double cpuSeconds() const { return m_cpuSeconds; }

private:
    void run()
    {
        const std::string proc = "/proc/" + std::to_string(m_pid);
        const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
        while (!m_stop && !m_ended) {
            std::ifstream status(proc + "/status");
            for (std::string line; std::getline(status, line);) {
                // "Threads:" is 8 characters and "VmHWM:" 6; atoi and atol skip the spaces after
                // them. VmHWM is the kernel's peak resident size in kB.
                if (line.rfind("Threads:", 0) == 0)
                    m_maxThreads = std::max(m_maxThreads.load(), std::atoi(line.c_str() + 8));
                else if (line.rfind("VmHWM:", 0) == 0)
                    m_peakRssKib = std::max(m_peakRssKib.load(), std::atol(line.c_str() + 6));
            }
            std::ifstream stat(proc + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)),
                             std::istreambuf_iterator<char>());
            // The command name in parentheses may itself hold spaces or parentheses, so the fields
            // are found after the last ')'; two characters on, the state field begins.
            const std::size_t close = text.rfind(')');
            if (close != std::string::npos) {
                std::istringstream fields(text.substr(close + 2));
                std::string state;
                fields >> state;
                std::string skip;
                // The ten fields between the state and the user time are skipped; user and system
                // time are the 14th and 15th fields of the line.
                for (int i = 0; i < 10; ++i)
                    fields >> skip;
                unsigned long long user = 0;
                unsigned long long system = 0;
                fields >> user >> system;
                // Those fields count clock ticks, turned into seconds with sysconf's ticks per
                // second; example: 250 ticks at 100 per second is 2.5 s.
                m_cpuSeconds = static_cast<double>(user + system) / tick;
                // Z is a zombie, ended but not reaped, whose stat still gives its final CPU time;
                // X is dead.
                if (state == "Z" || state == "X")
                    m_ended = true;
            } else {
                // An empty or unreadable stat, as after the process has been reaped, also counts
                // as the end; the figures stay as last read.
                m_ended = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    pid_t m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    // Only the watch thread writes these, so the load-then-store maximum above loses no update;
    // the atomics let the caller read them while it runs.
    std::atomic<int> m_maxThreads{0};
    std::atomic<long> m_peakRssKib{0};
    std::atomic<double> m_cpuSeconds{0};
    std::thread m_thread;
};

// Figures of one direct transfer; ok stays false unless both driver processes exited with 0.
struct Outcome
{
    bool ok = false;
    double seconds = 0;
    int senderThreads = 0;
    double senderRssMib = 0;
    double senderCpu = 0;
};

class Bench
{
public:
    explicit Bench(Settings settings) : m_settings(std::move(settings)) {}
    int main();

private:
    void startService();
    // Sends source by key from one driver process to another; timed from the
    // receiver's start to its exit.
    Outcome send(const fs::path& source, const fs::path& inbox, bool underLoad);
    // Offers the files with the local server of this process and has curl
    // fetch them all; false when any did not arrive whole.
    bool serveAlone(const fs::path& folder, const std::vector<std::string>& names);
    // Global options first, then the command; each side gets a data folder of its own under
    // work/data.
    std::vector<std::string> driverArgs(const std::string& side,
                                        const std::vector<std::string>& command) const;

    Settings m_settings;
    std::unique_ptr<BenchProcess> m_service;
    std::string m_apiUrl;
    int m_round = 0;
};

void Bench::startService()
{
    m_service = std::make_unique<BenchProcess>(m_settings.bin + "/parcelora-testservice",
                                               std::vector<std::string>{});
    const std::string base = m_service->readLine();
    if (base.rfind("http://127.0.0.1:", 0) != 0)
        throw std::runtime_error("the service double did not start");
    m_apiUrl = base + "/api/v1/";
}

std::vector<std::string> Bench::driverArgs(const std::string& side,
                                           const std::vector<std::string>& command) const
{
    std::vector<std::string> args = {"--api-url", m_apiUrl, "--data-dir",
                                     (m_settings.work / "data" / side).string()};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

Outcome Bench::send(const fs::path& source, const fs::path& inbox, bool underLoad)
{
    // Each sender listens on a port of its own; the receiver's server is
    // not used here but must not collide with it.
    const int senderPort = freePort();
    Outcome outcome;
    const std::string driver = m_settings.bin + "/parcelora-cli";
    std::unique_ptr<HostileClient> hostile;
    ::setenv("PARCELORA_HTTP_PORTS", std::to_string(senderPort).c_str(), 1);
    // The port set just above is this sender's, the one the hostile client later targets; the
    // receiver gets another free port set the same way before it starts.
    BenchProcess sender(driver, driverArgs("sender", {"send", source.string()}));
    ProcessWatch watch(sender.pid());
    std::string keyLine = sender.readLine();
    // Without a KEY line there is nothing to receive; the Outcome goes back with ok false, and the
    // sender and its watch are left to their destructors.
    if (keyLine.rfind("KEY ", 0) != 0)
        return outcome;
    // The hostile client starts only after the key is printed and stays up until send returns, so
    // the whole timed receive runs under its load.
    if (underLoad) {
        hostile = std::make_unique<HostileClient>(senderPort, m_settings.hostileFrom,
                                                  m_settings.idle, m_settings.slow);
    }
    ::setenv("PARCELORA_HTTP_PORTS", std::to_string(freePort()).c_str(), 1);
    const auto start = Clock::now();
    BenchProcess receiver(
        driver, driverArgs("receiver", {"receive", keyLine.substr(4), "--dir", inbox.string()}));
    const int received = receiver.wait();
    outcome.seconds = secondsSince(start);
    // Waiting here for the sender to end, before any sender.wait(), lets the watch take the ended
    // sender's CPU time and peaks first.
    watch.waitForEnd();
    if (hostile) {
        const HostileClient::Counts counts = hostile->counts();
        std::printf("    (hostile client: at most %d connections held at once, %ld closed by "
                    "the server)\n",
                    counts.mostHeld, counts.closed);
    }
    outcome.senderThreads = watch.maxThreads();
    outcome.senderRssMib = watch.peakRssMib();
    outcome.senderCpu = watch.cpuSeconds();
    outcome.ok = received == 0 && sender.wait() == 0;
    return outcome;
}

bool Bench::serveAlone(const fs::path& folder, const std::vector<std::string>& names)
{
    const int port = freePort();
    Velkaro::HttpServer::setPorts({port});
    Velkaro::HttpServer::start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/alone/";
    const fs::path fetched = m_settings.work / "alone";
    const fs::path config = m_settings.work / "alone.cfg";
    {
        // One curl config entry per file, url then output; curl gets no --create-dirs here, so
        // every output folder is made beforehand.
        std::ofstream out(config);
        for (const std::string& name : names) {
            fs::create_directories((fetched / name).parent_path());
            out << "url = \"" << base << name << "\"\noutput = \"" << (fetched / name).string()
                << "\"\n";
        }
    }
    const long rssBefore = BenchSupport::statusKiB("VmRSS:");
    const double cpuBefore = cpuSeconds();
    auto start = Clock::now();
    bool ok = true;
    {
        Velkaro::PassiveMultiHttp transport;
        // sendFromFile comes first in each expression, so it is called for every file even after
        // one has failed; ok only remembers the failure.
        for (const std::string& name : names)
            ok = transport.sendFromFile(Velkaro::fromUtf8((folder / name).string()), 0,
                                        base + name) &&
                 ok;
        const double registering = secondsSince(start);
        const double registerCpu = cpuSeconds() - cpuBefore;
        const long rssRegistered = BenchSupport::statusKiB("VmRSS:");
        const double cpuServing = cpuSeconds();
        start = Clock::now();
        // The transport serves on its own thread while curl runs on this one; the main thread
        // touches ok again only after the join.
        std::thread serving([&] { ok = transport.transferAll(5) && ok; });
        // -Z fetches in parallel, at most 5 transfers at once; -f makes an HTTP error a nonzero
        // exit; -K reads the config written above.
        const int curl = BenchProcess::run(
            "curl", {"-s", "-f", "-Z", "--parallel-max", "5", "-K", config.string()});
        serving.join();
        const double seconds = secondsSince(start);
        ok = ok && curl == 0;
        // Bytes per file are the RSS growth in KiB times 1024 over the file count; example: 10,240
        // KiB over 100,000 files is 10 MiB, about 105 B per file.
        std::printf("%zu x %zu B offered by the local server alone: registered in %.2f s (CPU "
                    "%.2f s, +%.1f MiB = %.0f B per file); fetched by curl -Z in %.2f s = %.0f "
                    "files/s, server CPU %.2f s = %.1f us per file; peak RSS %.1f MiB\n",
                    names.size(), m_settings.fileBytes, registering, registerCpu,
                    static_cast<double>(rssRegistered - rssBefore) / 1024,
                    static_cast<double>(rssRegistered - rssBefore) * 1024 /
                        static_cast<double>(names.size()),
                    seconds, static_cast<double>(names.size()) / seconds, cpuSeconds() - cpuServing,
                    (cpuSeconds() - cpuServing) * 1e6 / static_cast<double>(names.size()),
                    static_cast<double>(BenchSupport::statusKiB("VmHWM:")) / 1024);
    }
    Velkaro::HttpServer::stop();
    // Every file is checked when there are up to 1,999; beyond that about 1,000 evenly spaced
    // ones, e.g. every 100th of 100,000; the first mismatch stops the checks.
    for (std::size_t i = 0; ok && i < names.size();
         i += std::max<std::size_t>(1, names.size() / 1000))
        ok = sameFile(folder / names[i], fetched / names[i]);
    fs::remove_all(fetched);
    return ok;
}

int Bench::main()
{
    // The hostile client's connections and the driver's files.
    rlimit limit{};
    // Raises only the soft open-file limit, up to the hard one; the hostile client's sockets live
    // in this process, and child processes inherit the raised limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const fs::path data = m_settings.work / "source";
    fs::create_directories(data);
    std::printf("preparing %s ...\n", data.c_str());
    std::fflush(stdout);
    const fs::path big = data / "big.bin";
    // --big-mib is in MiB, shifted into bytes: the default 1024 is 1 GiB.
    fillFile(big, m_settings.bigMib << 20, 1);
    startService();

    bool allOk = true;
    double alone = 0;
    // The case without load must come first: its speed, kept in alone, is the 100% that the loaded
    // case is shown against.
    for (const bool underLoad : {false, true}) {
        Outcome best;
        bool ok = true;
        for (int run = 0; run < m_settings.runs; ++run) {
            const fs::path inbox = m_settings.work / ("round" + std::to_string(++m_round));
            Outcome outcome = send(big, inbox, underLoad);
            outcome.ok = outcome.ok && sameFile(big, inbox / "big.bin");
            ok = ok && outcome.ok;
            // The fastest run gives the time and the CPU figure, but threads and RSS are the
            // highest seen over all runs of the case.
            if (run == 0 || outcome.seconds < best.seconds)
                best = outcome;
            best.senderThreads = std::max(best.senderThreads, outcome.senderThreads);
            best.senderRssMib = std::max(best.senderRssMib, outcome.senderRssMib);
            fs::remove_all(inbox);
        }
        allOk = allOk && ok;
        // MiB per second of the best run, e.g. 1024 MiB in 1.28 s is 800 MiB/s; a loaded speed of
        // 600 then prints 75% of alone, truncated to a whole percent.
        const double speed = static_cast<double>(m_settings.bigMib) / best.seconds;
        if (!underLoad)
            alone = speed;
        std::printf("%llu MiB direct%-32s %8.1f MiB/s (%.2f s)%s   sender: at most %d threads, "
                    "peak RSS %.1f MiB   %s\n",
                    static_cast<unsigned long long>(m_settings.bigMib),
                    underLoad ? (", " + std::to_string(m_settings.idle) + " idle + " +
                                 std::to_string(m_settings.slow) + " slow connections")
                                    .c_str()
                              : "",
                    speed, best.seconds,
                    underLoad ? (" = " + std::to_string(static_cast<int>(100 * speed / alone)) +
                                 "% of alone")
                                    .c_str()
                              : "",
                    best.senderThreads, best.senderRssMib, ok ? "identical" : "FAILED");
        std::fflush(stdout);
    }
    fs::remove(big);

    if (m_settings.files > 0) {
        const fs::path small = data / "small";
        std::vector<std::string> names;
        // Up to 1,000 files a folder: i = 12345 gives d012/f012345.bin.
        for (int i = 0; i < m_settings.files; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "d%03d/f%06d.bin", i / 1000, i);
            names.push_back(name);
            fs::create_directories((small / name).parent_path());
            fillFile(small / name, m_settings.fileBytes, static_cast<unsigned>(i));
        }
        // The in-process server case runs first and leaves the files in place for the direct send
        // of the same folder below.
        const bool alone = serveAlone(small, names);
        allOk = allOk && alone;
        std::printf("    %s\n", alone ? "identical (sampled)" : "FAILED");
        std::fflush(stdout);

        const fs::path inbox = m_settings.work / "small-inbox";
        // The whole folder is sent, so its copies land under inbox/small with the same relative
        // names, sampled the same way as in serveAlone.
        const Outcome outcome = send(small, inbox, false);
        bool ok = outcome.ok;
        for (std::size_t i = 0; ok && i < names.size();
             i += std::max<std::size_t>(1, names.size() / 1000))
            ok = sameFile(small / names[i], inbox / "small" / names[i]);
        allOk = allOk && ok;
        std::printf("%d x %zu B direct: %8.1f files/s (%.2f s)   sender: CPU %.2f s, at most %d "
                    "threads, peak RSS %.1f MiB   %s\n",
                    m_settings.files, m_settings.fileBytes,
                    static_cast<double>(m_settings.files) / outcome.seconds, outcome.seconds,
                    outcome.senderCpu, outcome.senderThreads, outcome.senderRssMib,
                    ok ? "identical (sampled)" : "FAILED");
    }
    return allOk ? 0 : 1;
}

bool parse(int argc, char** argv, Settings& settings)
{
    // Every option but --help takes the next argument as its value; a missing value or unknown
    // option throws, and main prints the error with the usage and returns 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return false;
        if (i + 1 >= argc)
            throw std::runtime_error("missing value for " + arg);
        const std::string value = argv[++i];
        // stoull, stoi and stoul throw on text that is not a number, which ends the same way as a
        // bad option.
        if (arg == "--big-mib")
            settings.bigMib = std::stoull(value);
        else if (arg == "--files")
            settings.files = std::stoi(value);
        else if (arg == "--file-bytes")
            settings.fileBytes = std::stoul(value);
        else if (arg == "--runs")
            settings.runs = std::max(1, std::stoi(value));
        else if (arg == "--idle")
            settings.idle = std::stoi(value);
        else if (arg == "--slow")
            settings.slow = std::stoi(value);
        else if (arg == "--hostile-from")
            settings.hostileFrom = value;
        else if (arg == "--work")
            settings.work = value;
        else if (arg == "--bin")
            settings.bin = value;
        else
            throw std::runtime_error("unknown option " + arg);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    try {
        if (!parse(argc, argv, settings)) {
            std::fputs(Usage, stdout);
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n%s", error.what(), Usage);
        return 2;
    }
    fs::remove_all(settings.work);
    fs::create_directories(settings.work);
    int code = 1;
    try {
        Bench bench(settings);
        code = bench.main();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    fs::remove_all(settings.work);
    return code;
}
