// Transfer throughput over loopback: one 1 GiB file and 10,000 files of
// 4 KiB, sent by key directly (peer to peer through the local HTTP server)
// and through the service double's relay, each next to curl fetching the
// same bytes from nginx in the same run.
//
// usage: parcelora-bench [WORK_DIR] [BIN_DIR]
#include "BenchProcess.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/transfer/DownloadTask.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/UploadTask.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Velkaro::TransferTask;

namespace {

constexpr std::uint64_t BigSize = 1ull << 30;
constexpr int SmallCount = 10000;
constexpr std::size_t SmallSize = 4096;
constexpr int Repetitions = 3;
constexpr const char* ApiKey = "5f0c3e9a7d2b4c18a6e1f47b9d03c2e8";

// The file address of the last relayed transfer, read from the core's log of
// the transfer server's answers, for curl to fetch from the same relay.
std::mutex g_relayMutex;
std::string g_relayUrl;

void noteRelayUrl(const char* text)
{
    const std::string line = text;
    const std::string marker = "\"url\":\"http://{SERVER_IP}";
    const std::size_t at = line.find(marker);
    if (line.rfind("[RES] http://", 0) != 0 || at == std::string::npos)
        return;
    const std::size_t hostStart = 13;
    const std::string host = line.substr(hostStart, line.find('/', hostStart) - hostStart);
    const std::size_t pathStart = at + marker.size();
    const std::string path = line.substr(pathStart, line.find('"', pathStart) - pathStart);
    std::lock_guard<std::mutex> lock(g_relayMutex);
    g_relayUrl = "http://" + host + path;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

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

void writePattern(const fs::path& path, std::uint64_t size, unsigned seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::minstd_rand generator(seed);
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
    for (std::uint64_t done = 0; done < size;) {
        for (char& c : block)
            c = static_cast<char>(generator());
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

bool sameContents(const fs::path& a, const fs::path& b)
{
    if (fs::file_size(a) != fs::file_size(b))
        return false;
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    static std::vector<char> p(1 << 20);
    static std::vector<char> q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return true;
}

bool sameTree(const fs::path& a, const fs::path& b)
{
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file())
            continue;
        ++count;
        const fs::path other = b / fs::relative(entry.path(), a);
        if (!fs::exists(other) || !sameContents(entry.path(), other))
            return false;
    }
    std::size_t theirs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b))
        theirs += entry.is_regular_file() ? 1 : 0;
    return count == theirs;
}

class Options : public Velkaro::UploadTask::Option, public Velkaro::DownloadTask::Option
{
public:
    explicit Options(std::string url) : m_url(std::move(url)) {}
    std::string apiUrl() const override { return m_url; }
    std::string pushId() const override { return {}; }
    std::wstring profileName() const override { return L"bench"; }
    bool parallelTransfer() const override { return true; }
    int timeout() const override { return 0; }
    int secure() const override { return 0; }
    std::string region() const override { return {}; }
    bool watch() const override { return true; }
    bool renameOnConflict() const override { return true; }
    bool skipIdentical() const override { return true; }
    bool keepFileTime() const override { return true; }
    std::wstring downloadFolder() const override { return {}; }

private:
    std::string m_url;
};

// Runs a task and waits for its end; the FINISHED code.
class Run
{
public:
    explicit Run(TransferTask& task) : m_task(task)
    {
        m_task.listener = [this](int type, int code, const void*) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (code == TransferTask::PREPARING_UPDATED_KEY)
                m_keyed = true;
            if (type == TransferTask::FINISHED)
                m_finished = code;
            m_cond.notify_all();
        };
        m_task.start();
    }

    void waitForKey()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_keyed || m_finished != 0; });
    }

    int finish()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return m_finished != 0; });
        }
        m_task.join();
        return m_finished;
    }

private:
    TransferTask& m_task;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_keyed = false;
    int m_finished = 0;
};

struct Result
{
    std::string what;
    double ours = 0;
    double curl = 0;
    bool ok = false;
};

class Bench
{
public:
    Bench(fs::path work, std::string binDir) : m_work(std::move(work)), m_bin(std::move(binDir)) {}

    int main();

private:
    void startNginx();
    void startService();
    void resetService();
    // How many state exchanges of senders the double has seen.
    std::size_t sendExchanges();
    double curlGet(const std::vector<std::string>& paths, const fs::path& into);
    // Sends source by key and receives it into inbox; the receiving time.
    // For an upload key also the upload time and, when asked, the time curl
    // takes to fetch the (one) file from the same relay.
    double send(const std::wstring& source, const fs::path& inbox, int mode, double* upload,
                double* relayCurl, bool* ok);

    fs::path m_work;
    std::string m_bin;
    int m_nginxPort = 0;
    std::unique_ptr<BenchProcess> m_nginx;
    std::unique_ptr<BenchProcess> m_service;
    std::string m_base;
    DeviceCredential m_senderCredential;
    DeviceCredential m_receiverCredential;
    int m_round = 0;
};

void Bench::startNginx()
{
    const fs::path dir = m_work / "nginx";
    fs::create_directories(dir);
    m_nginxPort = freePort();
    const std::string d = dir.string();
    std::string conf = ::geteuid() == 0 ? "user root;\n" : "";
    conf += "worker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
            "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
            "  sendfile on;\n  client_body_temp_path " +
            d + "/body;\n  proxy_temp_path " + d + "/proxy;\n  fastcgi_temp_path " + d +
            "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n  scgi_temp_path " + d +
            "/scgi;\n  default_type application/octet-stream;\n  keepalive_requests 100000;\n"
            "  server {\n    listen 127.0.0.1:" +
            std::to_string(m_nginxPort) + ";\n    root " + (m_work / "data").string() +
            ";\n  }\n}\n";
    std::ofstream(dir / "nginx.conf") << conf;
    m_nginx = std::make_unique<BenchProcess>(
        "/usr/sbin/nginx", std::vector<std::string>{"-p", d, "-c", d + "/nginx.conf", "-e",
                                                    d + "/error.log", "-g", "daemon off;"});
    for (int i = 0; i < 500 && !portOpen(m_nginxPort); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void Bench::startService()
{
    m_service = std::make_unique<BenchProcess>(m_bin + "/parcelora-testservice",
                                               std::vector<std::string>{});
    m_base = m_service->readLine();
    if (m_base.rfind("http://127.0.0.1:", 0) != 0)
        throw std::runtime_error("the service double did not start");
}

std::size_t Bench::sendExchanges()
{
    BenchProcess requests("curl", {"-s", m_base + "/control/requests?path=/transfer/ts1/send"});
    std::string text;
    for (std::string line = requests.readLine(); !line.empty(); line = requests.readLine())
        text += line;
    std::size_t count = 0;
    for (std::size_t at = text.find("\"path\""); at != std::string::npos;
         at = text.find("\"path\"", at + 1))
        ++count;
    return count;
}

void Bench::resetService()
{
    // The relay keeps what it stored until the service forgets it.
    BenchProcess::run("curl", {"-s", "-X", "POST", m_base + "/control/reset"});
    for (DeviceCredential* credential : {&m_senderCredential, &m_receiverCredential}) {
        credential->setDevice(std::string(), std::string());
        credential->clearAccessToken();
    }
}

double Bench::curlGet(const std::vector<std::string>& paths, const fs::path& into)
{
    const fs::path config = m_work / "curl.cfg";
    {
        std::ofstream out(config);
        for (const std::string& path : paths) {
            const fs::path target = into / path;
            fs::create_directories(target.parent_path());
            out << "url = \"http://127.0.0.1:" << m_nginxPort << "/" << path << "\"\n"
                << "output = \"" << target.string() << "\"\n";
        }
    }
    const auto start = Clock::now();
    BenchProcess::run("curl", {"-s", "-f", "-K", config.string()});
    return secondsSince(start);
}

double Bench::send(const std::wstring& source, const fs::path& inbox, int mode, double* upload,
                   double* relayCurl, bool* ok)
{
    const Options options(m_base + "/api/v1/");
    Velkaro::UploadTask sender({source}, mode, std::wstring());
    sender.setCredential(&m_senderCredential);
    sender.setOption(static_cast<const Velkaro::UploadTask::Option*>(&options));
    const std::size_t exchangesBefore = sendExchanges();
    const auto sendStart = Clock::now();
    Run sending(sender);
    sending.waitForKey();
    const std::wstring key =
        boost::any_cast<std::wstring>(sender.getValue(TransferTask::VALUE_KEY));
    int sent = 0;
    // A person types the key while the sender waits for them: the receiver
    // starts once the sender's first exchange arrived.
    while (mode != TransferTask::MODE_UPLOAD && sendExchanges() == exchangesBefore)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mode == TransferTask::MODE_UPLOAD) {
        // The store holds every byte before anyone receives.
        sent = sending.finish();
        *upload = secondsSince(sendStart);
        if (relayCurl) {
            std::string url;
            {
                std::lock_guard<std::mutex> lock(g_relayMutex);
                url = g_relayUrl;
            }
            const fs::path copy = inbox.parent_path() / "relay-curl.bin";
            const auto curlStart = Clock::now();
            BenchProcess::run("curl", {"-s", "-f", "-o", copy.string(), url});
            *relayCurl = secondsSince(curlStart);
            fs::remove(copy);
        }
    }

    Velkaro::DownloadTask receiver(key, Velkaro::fromUtf8(inbox.string()));
    receiver.setCredential(&m_receiverCredential);
    receiver.setOption(static_cast<const Velkaro::DownloadTask::Option*>(&options));
    const auto start = Clock::now();
    Run receiving(receiver);
    const int received = receiving.finish();
    const double seconds = secondsSince(start);
    if (mode != TransferTask::MODE_UPLOAD)
        sent = sending.finish();
    *ok = received == TransferTask::FINISHED_SUCCESS && sent == TransferTask::FINISHED_SUCCESS;
    return seconds;
}

int Bench::main()
{
    Velkaro::BaseTask::setApiKey(ApiKey);
    Velkaro::BaseTask::setLogHandlers([](int, const char* text) { noteRelayUrl(text); },
                                      [](int, const wchar_t*) {});
    Velkaro::HttpServer::setPorts({freePort()});
    const fs::path data = m_work / "data";
    std::printf("preparing %s ...\n", data.c_str());
    std::fflush(stdout);
    writePattern(data / "big.bin", BigSize, 1);
    std::vector<std::string> smallPaths;
    for (int i = 0; i < SmallCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "small/d%02d/f%05d.bin", i / 500, i);
        smallPaths.push_back(name);
        writePattern(data / name, SmallSize, static_cast<unsigned>(i + 2));
    }
    startNginx();
    startService();

    std::vector<Result> results;
    for (const std::string route : {"direct", "relay"}) {
        const int mode = route == "direct" ? TransferTask::MODE_DIRECT : TransferTask::MODE_UPLOAD;
        for (const bool big : {true, false}) {
            Result result;
            result.what = std::string(big ? "1 GiB file" : "10000 x 4 KiB") + ", " + route;
            result.ok = true;
            double upload = 0;
            double relayCurl = 0;
            // The machine may be shared: each side keeps its best of a few
            // runs, taken in turns.
            for (int run = 0; run < Repetitions; ++run) {
                resetService();
                const fs::path round = m_work / ("round" + std::to_string(++m_round));
                const double curl =
                    curlGet(big ? std::vector<std::string>{"big.bin"} : smallPaths, round / "curl");
                double runUpload = 0;
                double runRelayCurl = 0;
                bool ok = false;
                const double ours =
                    send(Velkaro::fromUtf8((data / (big ? "big.bin" : "small")).string()),
                         round / "ours", mode, &runUpload,
                         big && mode == TransferTask::MODE_UPLOAD ? &runRelayCurl : nullptr, &ok);
                ok = ok && (big ? sameContents(data / "big.bin", round / "ours/big.bin")
                                : sameTree(data / "small", round / "ours/small"));
                result.ok = result.ok && ok;
                result.curl = run == 0 ? curl : std::min(result.curl, curl);
                result.ours = run == 0 ? ours : std::min(result.ours, ours);
                upload = run == 0 ? runUpload : std::min(upload, runUpload);
                relayCurl = run == 0 ? runRelayCurl : std::min(relayCurl, runRelayCurl);
                fs::remove_all(round);
            }
            if (mode == TransferTask::MODE_UPLOAD)
                std::printf("  (%s: upload to the relay took %.2f s)\n", result.what.c_str(),
                            upload);
            if (relayCurl > 0)
                std::printf("  (%s: curl fetching it from the same relay: %.1f MiB/s, %.2f s)\n",
                            result.what.c_str(), 1024.0 / relayCurl, relayCurl);
            results.push_back(result);
            const double units = big ? static_cast<double>(BigSize) / (1 << 20) : SmallCount;
            const char* unit = big ? "MiB/s" : "files/s";
            std::printf(
                "%-26s ours %8.1f %s (%.2f s)   curl+nginx %8.1f %s (%.2f s)   %5.1f%%  %s\n",
                result.what.c_str(), units / result.ours, unit, result.ours, units / result.curl,
                unit, result.curl, 100.0 * result.curl / result.ours,
                result.ok ? "identical" : "MISMATCH OR FAILURE");
            std::fflush(stdout);
        }
    }
    bool allOk = true;
    for (const Result& result : results)
        allOk = allOk && result.ok;
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path work =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "parcelora-bench";
    const std::string bin = argc > 2 ? argv[2] : PARCELORA_BENCH_BIN_DIR;
    fs::remove_all(work);
    fs::create_directories(work);
    int code;
    {
        Bench bench(work, bin);
        code = bench.main();
    }
    fs::remove_all(work);
    return code;
}
