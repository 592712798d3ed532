// Transfer speed as a user meets it: parcelora-cli sends by key and another
// parcelora-cli process receives, over loopback through the service double,
// each case timed from the sender's start to the receiver's exit (an upload
// to the relay included), next to curl fetching the same bytes from nginx in
// the same run. Every figure is the best of a few runs taken in turns.
#include "BenchProcess.h"
#include "BenchSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = BenchSupport::Clock;

namespace {

// Printed for --help to stdout, and to stderr after a bad argument, an unknown case or a runs
// value below 1.
const char* const Usage =
    "usage: parcelora-bench [--work DIR] [--bin DIR] [--runs N] [--only CASE,...]\n"
    "\n"
    "Sends files by key between two parcelora-cli processes over loopback, through\n"
    "the service double (parcelora-testservice), and fetches the same bytes from\n"
    "nginx with curl in the same run. Each case is timed from the sender's start to\n"
    "the receiver's exit; the best of N runs (default 3) is kept for every figure.\n"
    "\n"
    "  --work DIR    scratch folder (default: $TMPDIR/parcelora-bench); emptied first\n"
    "                and removed at the end; needs about 14 GB\n"
    "  --bin DIR     where parcelora-cli and parcelora-testservice are\n"
    "  --runs N      runs per case (default 3)\n"
    "  --only LIST   cases to run, comma separated (default: all):\n"
    "                  1g     one 1 GiB file, direct\n"
    "                  4g     one 4 GiB file, direct\n"
    "                  10k    10,000 files of 4 KiB, direct\n"
    "                  100k   100,000 files of 1 KiB, direct\n"
    "                  relay  one 1 GiB file through the relay (upload key)\n"
    "\n"
    "A failing anchor (nginx, curl) or transfer stops the run with an error and\n"
    "exit code 1; no figure is printed for it.\n";

constexpr std::uint64_t MiB = 1ull << 20;
constexpr std::uint64_t GiB = 1ull << 30;

// Thrown for every failed anchor, transfer or set-up step; main catches it with any other
// std::exception, prints it and exits 1.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

using BenchSupport::freePort;
using BenchSupport::secondsSince;

bool portOpen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// Random bytes, every MiB stamped with its own number so no two are alike.
void writePattern(const fs::path& path, std::uint64_t size, unsigned seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    // The block is filled once from the seeded generator; only its first 8 bytes change per MiB,
    // taking the MiB's index, so a shifted or repeated MiB in a copy no longer matches.
    std::minstd_rand generator(seed);
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, MiB)));
    for (char& c : block)
        c = static_cast<char>(generator());
    std::uint64_t index = 0;
    for (std::uint64_t done = 0; done < size; ++index) {
        // Example: 1 GiB gives 1,024 writes of a full MiB with indices 0 to 1,023; a 3-byte file
        // is one write whose 3 bytes all come from the index.
        std::memcpy(block.data(), &index, std::min<std::size_t>(sizeof index, block.size()));
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
    // Checked once at the end: a failed write leaves the stream failed, so a full disk shows up
    // here as a Failure.
    if (!out)
        throw Failure("cannot write " + path.string());
}

bool sameContents(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    // With the error-code overload a missing file gives an error and not an exception, and the
    // answer is false.
    if (fs::file_size(a, error) != fs::file_size(b, error) || error)
        return false;
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    // Shared by every call, so calls must not run at once on different threads; a tree compares
    // each of its files through them.
    static std::vector<char> p(MiB);
    static std::vector<char> q(MiB);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return true;
}

// Every regular file of a below b with the same bytes, and nothing more in b.
bool sameTree(const fs::path& a, const fs::path& b)
{
    std::size_t count = 0;
    // Only regular files count, in both trees; empty folders in either are not compared.
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file())
            continue;
        ++count;
        if (!sameContents(entry.path(), b / fs::relative(entry.path(), a)))
            return false;
    }
    // Counting b's files catches extras that the first pass, which walks only a, cannot see;
    // example: 10,000 matching files with one more in b gives 10,000 against 10,001 and false.
    std::size_t theirs = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(b, error); !error && it != fs::end(it);
         it.increment(error))
        theirs += it->is_regular_file() ? 1 : 0;
    return !error && count == theirs;
}

// A tree case's files all live under a folder named by id, with the same layout in the prepared
// data, in nginx's root, in curl's copies and in the received copy.
struct Case
{
    std::string id;
    std::string title;
    // A single file (count 1) or a folder of count files of fileSize bytes.
    std::uint64_t count = 1;
    std::uint64_t fileSize = 0;
    bool relay = false;

    bool isTree() const { return count > 1; }
    std::uint64_t totalBytes() const { return count * fileSize; }
    // Example: 1g gives the file 1g.bin, 10k gives the folder 10k.
    std::string source() const { return isTree() ? id : id + ".bin"; }
    // Up to 1,000 files a subfolder: i = 2345 of case 10k gives 10k/d002/f002345.bin; prepare
    // relies on this grouping when it makes folders.
    std::string relativePath(std::uint64_t i) const
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s/d%03llu/f%06llu.bin", id.c_str(),
                      static_cast<unsigned long long>(i / 1000),
                      static_cast<unsigned long long>(i));
        return name;
    }
};

// One transfer by key between two parcelora-cli processes.
struct Transfer
{
    // seconds runs from the sender's start to the receiver's exit; keyToFirstByte from the key
    // line to the first file event, or the whole seconds when none was seen.
    double seconds = 0;
    double startToKey = 0;
    double keyToFirstByte = 0;
    long senderKiB = 0;
    long receiverKiB = 0;
};

// The best of several runs of a figure.
struct Best
{
    double value = 0;
    bool seen = false;
    // The first value is taken as it is; later ones replace it only when lower (lowest) or higher
    // (highest).
    void lowest(double v)
    {
        value = seen ? std::min(value, v) : v;
        seen = true;
    }
    void highest(double v)
    {
        value = seen ? std::max(value, v) : v;
        seen = true;
    }
};

// Bench::main fills every field with lowest, the peak RSS figures too, so each is the best run of
// that figure alone, not all from one run.
struct Outcome
{
    Best ours;
    Best curl;
    Best curlParallel;
    Best startToKey;
    Best firstByte;
    Best senderKiB;
    Best receiverKiB;
};

// The last lines a process wrote, for the report of a failure.
class Tail
{
public:
    void add(const std::string& line)
    {
        // The mutex lets the output callbacks and the failure report use one Tail from different
        // threads; only the last 15 lines are kept.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        if (m_lines.size() > 15)
            m_lines.pop_front();
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string& line : m_lines)
            all += "    " + line + "\n";
        return all;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

class Bench
{
public:
    Bench(fs::path work, std::string binDir, int runs)
        : m_work(std::move(work)), m_bin(std::move(binDir)), m_runs(runs)
    {
    }

    int main(const std::vector<Case>& cases);

private:
    void prepare(const Case& c);
    void startNginx();
    void startService();
    void resetService();
    std::string cli() const { return m_bin + "/parcelora-cli"; }
    std::vector<std::string> cliGlobals(const fs::path& dataDir) const;
    // curl from nginx into folder; the seconds. Throws when curl fails or
    // leaves other bytes than the source's.
    double curlFetch(const Case& c, const fs::path& into, bool parallel);
    Transfer send(const Case& c, const fs::path& inbox);
    void report(const Case& c, const Outcome& outcome, const Outcome* tenThousand);

    fs::path m_work;
    std::string m_bin;
    int m_runs;
    int m_nginxPort = 0;
    std::unique_ptr<BenchProcess> m_nginx;
    std::unique_ptr<BenchProcess> m_service;
    std::string m_base;
    int m_round = 0;
};

void Bench::prepare(const Case& c)
{
    const fs::path data = m_work / "data";
    std::printf("preparing %s ...\n", c.title.c_str());
    std::fflush(stdout);
    if (!c.isTree()) {
        writePattern(data / c.source(), c.fileSize, 1);
        return;
    }
    // Seeded with the file count, so each tree case gets its own bytes, and every file takes fresh
    // bytes from the one generator.
    std::minstd_rand generator(static_cast<unsigned>(c.count));
    std::vector<char> bytes(static_cast<std::size_t>(c.fileSize));
    for (std::uint64_t i = 0; i < c.count; ++i) {
        const fs::path path = data / c.relativePath(i);
        // Files 0, 1000, 2000 and so on open a new subfolder, matching relativePath's i / 1000;
        // changing one without the other leaves files with no folder.
        if (i % 1000 == 0)
            fs::create_directories(path.parent_path());
        for (char& b : bytes)
            b = static_cast<char>(generator());
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

void Bench::startNginx()
{
    const fs::path dir = m_work / "nginx";
    fs::create_directories(dir);
    m_nginxPort = freePort();
    const std::string d = dir.string();
    // Under root, nginx's workers would switch to an unprivileged user; user root keeps them as
    // root.
    std::string conf = ::geteuid() == 0 ? "user root;\n" : "";
    // All temporary and log paths point into the bench's own folder, and root is work/data, so a
    // URL path is a path under data as source() and relativePath give it; keepalive_requests lets
    // one connection carry every request of the largest tree.
    conf += "worker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
            "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
            "  sendfile on;\n  client_body_temp_path " +
            d + "/body;\n  proxy_temp_path " + d + "/proxy;\n  fastcgi_temp_path " + d +
            "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n  scgi_temp_path " + d +
            "/scgi;\n  default_type application/octet-stream;\n  keepalive_requests 1000000;\n"
            "  server {\n    listen 127.0.0.1:" +
            std::to_string(m_nginxPort) + ";\n    root " + (m_work / "data").string() +
            ";\n  }\n}\n";
    std::ofstream(dir / "nginx.conf") << conf;
    // -e names the error log nginx uses before it has read the config; daemon off keeps nginx in
    // the foreground as the child process the bench started.
    m_nginx = std::make_unique<BenchProcess>(
        "/usr/sbin/nginx", std::vector<std::string>{"-p", d, "-c", d + "/nginx.conf", "-e",
                                                    d + "/error.log", "-g", "daemon off;"});
    // Polls every 10 ms for up to 10 s until the port accepts connections, then gives up pointing
    // at nginx's error log.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!portOpen(m_nginxPort)) {
        if (Clock::now() > deadline)
            throw Failure("nginx did not start (see " + d + "/error.log)");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Bench::startService()
{
    const std::string program = m_bin + "/parcelora-testservice";
    // Both programs are checked for execute permission first, to fail with a clear message instead
    // of a failed start.
    if (::access(program.c_str(), X_OK) != 0 || ::access(cli().c_str(), X_OK) != 0)
        throw Failure("parcelora-testservice or parcelora-cli not found in " + m_bin);
    m_service = std::make_unique<BenchProcess>(program, std::vector<std::string>{});
    m_base = m_service->readLine();
    if (m_base.rfind("http://127.0.0.1:", 0) != 0)
        throw Failure("the service double did not start");
}

std::vector<std::string> Bench::cliGlobals(const fs::path& dataDir) const
{
    return {"--api-url", m_base + "/api/v1/", "--data-dir", dataDir.string()};
}

void Bench::resetService()
{
    // The relay keeps what it stored, and keys their file lists, until the
    // service forgets them; the devices then register again (not timed).
    if (BenchProcess::run("curl", {"-s", "-f", "-X", "POST", m_base + "/control/reset"}) != 0)
        throw Failure("the service double does not answer its control endpoint");
    // Each side's data folder is emptied and registered again, so every timed send starts from a
    // freshly registered pair of devices.
    for (const char* side : {"sender", "receiver"}) {
        const fs::path dir = m_work / side;
        fs::remove_all(dir);
        std::vector<std::string> args = cliGlobals(dir);
        args.push_back("register");
        if (BenchProcess::run(cli(), args) != 0)
            throw Failure(std::string("parcelora-cli register failed for the ") + side);
    }
}

double Bench::curlFetch(const Case& c, const fs::path& into, bool parallel)
{
    fs::create_directories(into);
    const std::string base = "http://127.0.0.1:" + std::to_string(m_nginxPort) + "/";
    // -s keeps curl quiet and -f turns an HTTP error into a nonzero exit, which throws below.
    std::vector<std::string> args = {"-s", "-f"};
    if (!c.isTree()) {
        args.insert(args.end(), {"-o", (into / c.source()).string(), base + c.source()});
    } else {
        // A tree's URLs and output names go into one config file, so one curl process handles them
        // all; without -Z it fetches them one at a time over a reused connection.
        const fs::path config = m_work / "curl.cfg";
        {
            std::ofstream out(config);
            for (std::uint64_t i = 0; i < c.count; ++i) {
                const std::string path = c.relativePath(i);
                out << "url = \"" << base << path << "\"\noutput = \"" << (into / path).string()
                    << "\"\n";
            }
        }
        if (parallel)
            args.push_back("-Z");
        args.insert(args.end(), {"--create-dirs", "-K", config.string()});
    }
    // Only curl's run is timed; writing the config and checking the copy are outside the figure.
    const auto start = Clock::now();
    const int code = BenchProcess::run("curl", args);
    const double seconds = secondsSince(start);
    if (code != 0)
        throw Failure("anchor failed: curl exited with " + std::to_string(code) + " for " +
                      c.title);
    const fs::path source = m_work / "data" / c.source();
    if (!(c.isTree() ? sameTree(source, into / c.source())
                     : sameContents(source, into / c.source())))
        throw Failure("anchor failed: curl's copy of " + c.title + " differs from the source");
    return seconds;
}

Transfer Bench::send(const Case& c, const fs::path& inbox)
{
    fs::create_directories(inbox);
    Transfer result;
    Tail senderTail;
    Tail receiverTail;
    std::atomic<bool> sawFile{false};
    std::atomic<bool> sawList{false};
    Clock::time_point firstFile;
    std::mutex firstMutex;

    std::vector<std::string> sendArgs = cliGlobals(m_work / "sender");
    sendArgs.push_back("send");
    // The relay case asks the sender for an upload with --mode upload.
    if (c.relay)
        sendArgs.insert(sendArgs.end(), {"--mode", "upload"});
    sendArgs.push_back((m_work / "data" / c.source()).string());

    const auto start = Clock::now();
    // Each driver process gets a free port of its own in PARCELORA_HTTP_PORTS.
    BenchProcess sender(cli(), sendArgs, {{"PARCELORA_HTTP_PORTS", std::to_string(freePort())}},
                        [&](const std::string& line) { senderTail.add(line); });
    std::string key;
    // Lines before the key go to the tail for a failure report; an empty line ends the wait, and
    // with no key the sender is waited for and the bench stops.
    for (std::string line = sender.readLine(); !line.empty(); line = sender.readLine()) {
        if (line.rfind("KEY ", 0) == 0) {
            key = line.substr(4);
            break;
        }
        senderTail.add(line);
    }
    // startToKey covers the sender's start-up and whatever it does before it prints the key.
    const auto keyed = Clock::now();
    result.startToKey = std::chrono::duration<double>(keyed - start).count();
    if (key.empty()) {
        sender.wait();
        throw Failure("the sender printed no key for " + c.title + ":\n" + senderTail.text());
    }

    std::vector<std::string> receiveArgs = cliGlobals(m_work / "receiver");
    receiveArgs.insert(receiveArgs.end(), {"receive", key, "--dir", inbox.string()});
    BenchProcess receiver(cli(), receiveArgs,
                          {{"PARCELORA_HTTP_PORTS", std::to_string(freePort())}},
                          [&](const std::string& line) {
                              // The receiver names the files it is about to get in one line;
                              // the next line is a file's first event: its bytes start to move.
                              if (sawList.load() && !sawFile.load()) {
                                  // Only the first such line sets firstFile: exchange under the
                                  // mutex lets one call win, and the mutex also guards firstFile
                                  // for the read below.
                                  std::lock_guard<std::mutex> lock(firstMutex);
                                  if (!sawFile.exchange(true))
                                      firstFile = Clock::now();
                              } else if (line.rfind("receiving ", 0) == 0) {
                                  sawList = true;
                              }
                              receiverTail.add(line);
                          });
    // The receiver's exit ends the timing; the sender is waited for afterwards and is not part of
    // seconds.
    const int received = receiver.wait();
    result.seconds = secondsSince(start);
    const int sent = sender.wait();
    result.senderKiB = sender.maxResidentKiB();
    result.receiverKiB = receiver.maxResidentKiB();
    // Either side's nonzero exit throws with both tails, so a failed run gives no figure.
    if (received != 0 || sent != 0)
        throw Failure("the transfer of " + c.title + " failed (sender " + std::to_string(sent) +
                      ", receiver " + std::to_string(received) + ")\n  sender:\n" +
                      senderTail.text() + "  receiver:\n" + receiverTail.text());
    {
        std::lock_guard<std::mutex> lock(firstMutex);
        // Example: key at 0.40 s and the first file event at 0.55 s from the start give 0.15 s;
        // with no file event the whole transfer time is used.
        result.keyToFirstByte =
            sawFile ? std::chrono::duration<double>(firstFile - keyed).count() : result.seconds;
    }
    const fs::path source = m_work / "data" / c.source();
    if (!(c.isTree() ? sameTree(source, inbox / c.source())
                     : sameContents(source, inbox / c.source())))
        throw Failure("the received copy of " + c.title + " differs from the source");
    return result;
}

std::string rate(const Case& c, double seconds)
{
    char text[64];
    if (c.isTree())
        std::snprintf(text, sizeof text, "%8.0f files/s", static_cast<double>(c.count) / seconds);
    else
        std::snprintf(text, sizeof text, "%8.1f MiB/s",
                      static_cast<double>(c.totalBytes()) / MiB / seconds);
    return text;
}

void Bench::report(const Case& c, const Outcome& o, const Outcome* tenThousand)
{
    // ratio is curl's time over ours, so above 1 means ours was faster; example: curl 1.80 s and
    // ours 2.00 s give 0.90, just meeting the 1 GiB target.
    const double ratio = o.curl.value / o.ours.value;
    std::printf("%-30s ours %s (%6.2f s)  curl %s (%6.2f s)  ratio %.2f\n", c.title.c_str(),
                rate(c, o.ours.value).c_str(), o.ours.value, rate(c, o.curl.value).c_str(),
                o.curl.value, ratio);
    if (o.curlParallel.seen)
        std::printf("%-30s curl -Z %s (%6.2f s)\n", "", rate(c, o.curlParallel.value).c_str(),
                    o.curlParallel.value);
    std::printf("%-30s sender start to key %.3f s, key to first file %.3f s\n", "",
                o.startToKey.value, o.firstByte.value);
    std::printf("%-30s peak RSS sender %.1f MiB, receiver %.1f MiB\n", "",
                o.senderKiB.value / 1024.0, o.receiverKiB.value / 1024.0);

    std::string target;
    bool met = true;
    // Each case id has its own target; a case with another id prints an empty target, counted as
    // met.
    if (c.id == "1g" || c.id == "4g") {
        target = ">= 0.9x curl";
        met = ratio >= 0.9;
    } else if (c.id == "10k") {
        target = ">= curl one at a time";
        met = ratio >= 1.0;
    } else if (c.id == "relay") {
        target = ">= 0.7x curl";
        met = ratio >= 0.7;
    } else if (c.id == "100k") {
        target = "RSS < 128 MiB each side, < 1 s to the first file";
        met = o.senderKiB.value < 128 * 1024 && o.receiverKiB.value < 128 * 1024 &&
              o.firstByte.value < 1.0;
        // Only when the 10k case ran; example: 100,000 files in 12 s is 120 us per file, 10,000 in
        // 1 s is 100 us, 120% of it, exactly at the 1.2 limit and still met.
        if (tenThousand) {
            const double perFile = o.ours.value / static_cast<double>(c.count);
            const double perFileTen = tenThousand->ours.value / 10000.0;
            std::printf("%-30s per file %.1f us, 10,000-file case %.1f us (%.0f%%)\n", "",
                        perFile * 1e6, perFileTen * 1e6, 100.0 * perFile / perFileTen);
            target += ", per file within 20% of the 10,000-file case";
            met = met && perFile <= 1.2 * perFileTen;
        }
    }
    std::printf("%-30s target %s: %s\n", "", target.c_str(), met ? "met" : "NOT MET");
    std::fflush(stdout);
}

int Bench::main(const std::vector<Case>& cases)
{
    // All data is written before nginx and the service start, so preparing never overlaps a timed
    // copy.
    for (const Case& c : cases)
        prepare(c);
    startNginx();
    startService();

    std::map<std::string, Outcome> outcomes;
    for (const Case& c : cases) {
        // Outcomes are keyed by id, so a case given twice to --only adds its runs to the same
        // Outcome and is reported twice.
        Outcome& o = outcomes[c.id];
        for (int run = 0; run < m_runs; ++run) {
            const fs::path round = m_work / ("round" + std::to_string(++m_round));
            // Each timed copy starts with nothing left to write back from
            // what came before it (the prepared data, an earlier copy), so
            // that neither side pays for the other's writes.
            ::sync();
            // Within a run curl goes first, then curl -Z for trees, then ours, each copy removed
            // before the next; the per-run line shows curl's best so far, not this run's.
            o.curl.lowest(curlFetch(c, round / "curl", false));
            fs::remove_all(round / "curl");
            if (c.isTree()) {
                ::sync();
                o.curlParallel.lowest(curlFetch(c, round / "curl", true));
                fs::remove_all(round / "curl");
            }
            resetService();
            ::sync();
            const Transfer t = send(c, round / "ours");
            fs::remove_all(round);
            o.ours.lowest(t.seconds);
            o.startToKey.lowest(t.startToKey);
            o.firstByte.lowest(t.keyToFirstByte);
            o.senderKiB.lowest(static_cast<double>(t.senderKiB));
            o.receiverKiB.lowest(static_cast<double>(t.receiverKiB));
            std::printf("  %s run %d: ours %.2f s, curl best %.2f s, first file %.3f s, RSS "
                        "%ld/%ld KiB\n",
                        c.title.c_str(), run + 1, t.seconds, o.curl.value, t.keyToFirstByte,
                        t.senderKiB, t.receiverKiB);
            std::fflush(stdout);
        }
    }

    std::printf("\nbest of %d runs, each case next to curl from nginx in the same run:\n", m_runs);
    for (const Case& c : cases) {
        // Null when 10k was not among the cases, which leaves out the per-file comparison of the
        // 100k case.
        auto ten = outcomes.find("10k");
        report(c, outcomes[c.id], ten == outcomes.end() ? nullptr : &ten->second);
    }
    return 0;
}

std::vector<Case> allCases()
{
    // Fields in declaration order: id, title, count, fileSize, relay.
    std::vector<Case> cases(5);
    cases[0] = {"1g", "1 GiB file, direct", 1, GiB, false};
    cases[1] = {"4g", "4 GiB file, direct", 1, 4 * GiB, false};
    cases[2] = {"10k", "10,000 x 4 KiB, direct", 10000, 4096, false};
    cases[3] = {"100k", "100,000 x 1 KiB, direct", 100000, 1024, false};
    cases[4] = {"relay", "1 GiB file, relayed", 1, GiB, true};
    return cases;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR counts only when set and not empty; otherwise /tmp.
    fs::path work = fs::path(tmp && *tmp ? tmp : "/tmp") / "parcelora-bench";
    std::string bin = PARCELORA_BENCH_BIN_DIR;
    int runs = 3;
    std::vector<Case> cases = allCases();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option missing its value falls through to the last branch and is reported as unknown.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--work" && hasValue) {
            work = argv[++i];
        } else if (arg == "--bin" && hasValue) {
            bin = argv[++i];
        } else if (arg == "--runs" && hasValue) {
            // atoi gives 0 for text that is not a number, which the runs check below rejects.
            runs = std::atoi(argv[++i]);
        } else if (arg == "--only" && hasValue) {
            std::vector<Case> chosen;
            std::stringstream list(argv[++i]);
            for (std::string id; std::getline(list, id, ',');) {
                // A repeated --only replaces an earlier one; the whole list is rejected on its
                // first unknown id.
                const std::vector<Case> all = allCases();
                auto it =
                    std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.id == id; });
                if (it == all.end()) {
                    std::fprintf(stderr, "unknown case %s\n%s", id.c_str(), Usage);
                    return 2;
                }
                chosen.push_back(*it);
            }
            cases = chosen;
        } else {
            std::fprintf(stderr, "unknown argument %s\n%s", arg.c_str(), Usage);
            return 2;
        }
    }
    // An empty --only value leaves no cases and, like runs below 1, prints the usage and returns
    // 2.
    if (runs < 1 || cases.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }

    // The work folder is emptied before the bench and removed after it, whether the bench threw or
    // not.
    fs::remove_all(work);
    fs::create_directories(work);
    int code = 0;
    try {
        Bench bench(work, bin, runs);
        code = bench.main(cases);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "parcelora-bench: %s\n", error.what());
        code = 1;
    }
    fs::remove_all(work);
    return code;
}
