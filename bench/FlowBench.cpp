// Many small files sent by key through the program's send flow, its live card
// expanded in a bare list, next to the same transfer between two
// parcelora-cli processes. The GUI thread's longest stall is taken with a
// 1 ms timer while the flow runs. Everything runs in a private folder tree
// against the service double on 127.0.0.1.
#include "BenchProcess.h"
#include "BenchSupport.h"

#include "CustomList.h"
#include "FileCollector.h"
#include "FileLogWriter.h"
#include "FlowFixture.h"
#include "FlowProbes.h"
#include "GlobalConfig.h"
#include "HistoryWriteHelper.h"
#include "LoadHistoryItem.h"
#include "ParamUpload.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "TaskBase.h"
#include "TaskManager.h"
#include "TestEnvironment.h"
#include "TransItemHost.h"
#include "TransTaskCoreItem.h"
#include "TransTaskItem.h"
#include "WidgetTestSupport.h"

#include <velkaro/runtime/Delays.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Printed on --help, and to standard error when an argument or its value is not accepted.
const char* const Usage =
    "usage: parcelora-flow-bench [--files N] [--size BYTES] [--runs N] [--file-log]\n"
    "\n"
    "Sends a folder of N files of BYTES each by key, first between two\n"
    "parcelora-cli processes (the anchor), then from the program's send flow with\n"
    "its live card expanded in a list, to a parcelora-cli receiver. Both run\n"
    "against the service double (parcelora-testservice) on 127.0.0.1, each timed\n"
    "from the send's start to the receiver's exit (and, for the flow, its history\n"
    "entry). A 1 ms timer on the GUI thread records the longest gap between its\n"
    "ticks while the flow runs.\n"
    "\n"
    "A single pair of times swings with chance: a receiver whose first requests\n"
    "reach the sender before the sender took the service's answer is told the\n"
    "files are not there and asks again 200 ms later, on either side. So the\n"
    "pair runs several times, and the times compared are each side's best; the\n"
    "stall is the longest of all runs.\n"
    "\n"
    "  --files N       files in the folder (default 10000)\n"
    "  --size BYTES    bytes per file (default 4096)\n"
    "  --runs N        pairs of transfers (default 3)\n"
    "  --file-log      the program writes its log file, as with its FILELOG\n"
    "                  setting on (off by default, as the program has it;\n"
    "                  parcelora-cli writes none)\n"
    "  --shots DIR     save pictures of the list while the card runs and when\n"
    "                  its entry is written (card-running.png, card-end.png),\n"
    "                  and of the history entry (history-entry.png)\n"
    "  --picture       the last file is a picture under a name that says none:\n"
    "                  only the card's search for its picture finds it\n"
    "\n"
    "Targets: flow time at most 1.10 times the anchor's, longest stall under\n"
    "50 ms. Exit code 1 when a transfer fails; the figures are printed either way\n"
    "when both transfers ended.\n";

// Thrown for any failed step. main catches it as a std::exception, prints it and exits with 1.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The machine's load over the last minute, as the figures' context.
double loadAverage()
{
    // Stays -1 when /proc/loadavg cannot be read.
    double load = -1;
    std::ifstream in("/proc/loadavg");
    in >> load;
    return load;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string freePort()
{
    // Each client process gets its own loopback port for its HTTP server through the environment.
    return std::to_string(ParceloraTest::TestEnvironment::freeLoopbackPort());
}

// A small picture, as PNG bytes padded with zeros to size when it is shorter.
std::vector<char> pictureBytes(long size)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    std::vector<char> bytes(png.begin(), png.end());
    // Zeros are added only when the PNG is shorter than size. A longer PNG keeps its own length,
    // which is why checkCopy takes the source's bytes from disk.
    if (static_cast<long>(bytes.size()) < size)
        bytes.resize(static_cast<std::size_t>(size), 0);
    return bytes;
}

// count files of size bytes below root/files, a thousand per subfolder; with
// picture, the last one is a picture.
fs::path makeFiles(const fs::path& root, long count, long size, bool picture)
{
    const fs::path folder = root / "files";
    std::vector<char> bytes(static_cast<std::size_t>(size));
    for (long i = 0; i < count; ++i) {
        char name[64];
        // For example, i = 12345 gives d012/f012345.bin.
        std::snprintf(name, sizeof name, "d%03ld/f%06ld.bin", i / 1000, i);
        const fs::path path = folder / name;
        // A new subfolder begins at every thousandth file, so creating it only then is enough.
        if (i % 1000 == 0)
            fs::create_directories(path.parent_path());
        for (std::size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<char>((i * 131 + static_cast<long>(b)) & 0xff);
        // Since the picture is the last file, no later file reuses the replaced buffer.
        if (picture && i == count - 1)
            bytes = pictureBytes(size);
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw Failure("cannot write " + path.string());
    }
    return folder;
}

// The regular files below a folder and their bytes.
std::pair<long, std::uintmax_t> treeSize(const fs::path& folder)
{
    long files = 0;
    std::uintmax_t bytes = 0;
    std::error_code error;
    // The error_code form stops at the first error instead of throwing. A missing folder therefore
    // counts as 0 files of 0 bytes.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (it->is_regular_file()) {
            ++files;
            bytes += it->file_size();
        }
    }
    return {files, bytes};
}

// A parcelora-cli receive on a thread of its own, so that neither its start
// nor its wait holds the GUI thread.
class Receive
{
public:
    // The thread starts in the initializer list. m_thread is declared last, so the members it
    // writes already exist when it starts.
    explicit Receive(std::vector<std::string> args)
        : m_thread([this, args = std::move(args)] {
              BenchProcess process(ParceloraTest::TestEnvironment::binDir() + "/parcelora-cli",
                                   args, {{"PARCELORA_HTTP_PORTS", freePort()}},
                                   [](const std::string&) {});
              m_code = process.wait();
              m_end = Clock::now();
              // m_done is atomic and set after m_code and m_end, so a thread that sees it true
              // also sees both values.
              m_done = true;
          })
    {
    }
    // The destructor waits until the receiver has exited.
    ~Receive() { m_thread.join(); }

    bool done() const { return m_done; }
    int code() const { return m_code; }
    Clock::time_point end() const { return m_end; }

private:
    std::atomic<bool> m_done{false};
    int m_code = -1;
    Clock::time_point m_end;
    std::thread m_thread;
};

// The gaps between the ticks of a 1 ms timer on the GUI thread: how long the
// event loop was held at most, when, and how often beyond the target.
class StallMeter
{
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        // Each tick measures the time since the previous tick. At a 1 ms interval, a gap well
        // above 1 ms means the event loop was busy.
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double gap = (now - m_last) / 1e6;
            if (gap > longestMs) {
                longestMs = gap;
                // The stall is placed at its start, the previous tick.
                longestAtMs = m_last / 1e6;
            }
            // 50 ms is the stall target named in the usage text.
            if (gap >= 50)
                ++overTarget;
            if (gap >= TraceMs)
                trace.push_back({m_last / 1e6, gap, QString()});
            m_last = now;
            ++ticks;
        });
    }
    void start()
    {
        m_clock.start();
        // Measuring from zero makes the first gap count from start().
        m_last = 0;
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    // Forgets what earlier runs measured.
    void reset()
    {
        trace.clear();
        longestMs = 0;
        longestAtMs = 0;
        overTarget = 0;
        ticks = 0;
    }
    // A named moment of the run, printed among the stalls.
    void mark(const QString& what)
    {
        // Marks are kept only while the meter runs.
        if (m_ticker.isActive())
            trace.push_back({m_clock.nsecsElapsed() / 1e6, -1, what});
    }
    // Every stall of TraceMs or more and every mark, in the order they came.
    void printTrace() const
    {
        std::printf("  stalls of %.0f ms or more, and marks (ms after the start):\n", TraceMs);
        for (const Entry& entry : trace) {
            if (entry.gapMs < 0)
                std::printf("    %8.0f  mark %s\n", entry.atMs, qPrintable(entry.what));
            else
                std::printf("    %8.0f  stall %.1f ms\n", entry.atMs, entry.gapMs);
        }
    }

    static constexpr double TraceMs = 20;
    struct Entry
    {
        double atMs;
        // -1 for a mark.
        double gapMs;
        QString what;
    };
    std::vector<Entry> trace;
    double longestMs = 0;
    // When the longest stall began, after start().
    double longestAtMs = 0;
    long overTarget = 0;
    long ticks = 0;

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_last = 0;
};

// A room's list: the card of the transfer, expanded as soon as it exists.
class ExpandingHost : public TransItemHost
{
public:
    // The flow calls this when it needs its card. The card is expanded at once, so the bench
    // measures the expanded card.
    TransferItem* addTransTask(int type, const TransFileStateList& files,
                               const QString& peerDevId) override
    {
        if (meter)
            meter->mark(QStringLiteral("card asked for"));
        auto* card = new TransTaskItem(peerDevId, TransTaskType(type), files, &list);
        list.appendItem(card);
        card->core()->expand();
        this->card = card;
        if (meter)
            meter->mark(QStringLiteral("card made"));
        if (!shots.isEmpty()) {
            // A picture is taken 400 ms later, while the card is running.
            QTimer::singleShot(400, &list, [this] {
                list.grab().save(shots + QStringLiteral("/card-running.png"));
            });
        }
        return card;
    }
    void addHistoryItem(int, const QString&, int id) override
    {
        // historyId turning non-negative is what tells the wait loop that the entry has been
        // written.
        historyId = id;
        historyAt = Clock::now();
        if (meter)
            meter->mark(QStringLiteral("history entry"));
        // The card in its last state, just before the entry replaces it.
        if (!shots.isEmpty())
            list.grab().save(shots + QStringLiteral("/card-end.png"));
    }

    StallMeter* meter = nullptr;
    // Where pictures of the list go, when asked for.
    QString shots;
    CustomList list{nullptr};
    // Becomes null once the card is deleted.
    QPointer<TransTaskItem> card;
    int historyId = -1;
    Clock::time_point historyAt;
};

// The flows' setting as the flow tests build it (service double, settings,
// task bridge, history database, known device), run outside a test.
class Setting : public FlowTest::FlowFixture
{
    // Empty: the fixture is used only for its SetUp and TearDown.
    void TestBody() override {}
};

class FlowBench
{
public:
    FlowBench(long files, long size, int runs, std::string shots, bool fileLog, bool picture)
        : m_files(files), m_size(size), m_runs(runs), m_shots(std::move(shots)), m_fileLog(fileLog),
          m_picture(picture)
    {
    }
    ~FlowBench()
    {
        // TearDown runs only after SetUp has run.
        if (m_setUp)
            m_setting.TearDown();
    }

    int run();

private:
    std::vector<std::string> cliGlobals(const fs::path& dataDir) const
    {
        return {"--api-url", m_setting.service->apiUrl(), "--data-dir", dataDir.string()};
    }
    void registerCli(const fs::path& dataDir);
    double driverTransfer();
    double flowTransfer();
    void checkCopy(const fs::path& inbox) const;

    // The inbox of a run, new for each.
    fs::path inbox(const char* side) const
    {
        // For example, the flow's inbox in run 2 is flow-inbox-2. A fresh folder each run means
        // checkCopy counts only that run's files.
        return m_work / (std::string(side) + "-inbox-" + std::to_string(m_run));
    }

    long m_files;
    long m_size;
    int m_runs;
    // The run under way, from 1.
    int m_run = 0;
    std::string m_shots;
    bool m_fileLog;
    bool m_picture;
    Setting m_setting;
    fs::path m_work;
    fs::path m_source;
    bool m_setUp = false;
    double m_anchorKeySeconds = 0;
    StallMeter m_idle;
    StallMeter m_stalls;
};

void FlowBench::registerCli(const fs::path& dataDir)
{
    std::vector<std::string> args = cliGlobals(dataDir);
    args.push_back("register");
    // BenchProcess::run gives -1 for a killed process, which also counts as a failure here.
    if (BenchProcess::run(ParceloraTest::TestEnvironment::binDir() + "/parcelora-cli", args) != 0)
        throw Failure("parcelora-cli register failed for " + dataDir.string());
}

void FlowBench::checkCopy(const fs::path& inbox) const
{
    const auto [files, bytes] = treeSize(inbox);
    // Both the file count and the byte total must match the source's.
    if (files != m_files || bytes != treeSize(m_source).second)
        throw Failure("the receiver got " + std::to_string(files) + " files of " +
                      std::to_string(bytes) + " bytes in " + inbox.string());
}

double FlowBench::driverTransfer()
{
    const std::string cli = ParceloraTest::TestEnvironment::binDir() + "/parcelora-cli";
    registerCli(m_work / "cli-sender");
    std::vector<std::string> sendArgs = cliGlobals(m_work / "cli-sender");
    sendArgs.insert(sendArgs.end(), {"send", m_source.string()});

    const auto start = Clock::now();
    BenchProcess sender(cli, sendArgs, {{"PARCELORA_HTTP_PORTS", freePort()}},
                        [](const std::string&) {});
    std::string key;
    // Reads the sender's output until a line starts with "KEY ". An empty line means the output
    // ended without one.
    for (std::string line = sender.readLine(); !line.empty(); line = sender.readLine()) {
        if (line.rfind("KEY ", 0) == 0) {
            key = line.substr(4);
            break;
        }
    }
    if (key.empty())
        throw Failure("the anchor's sender printed no key");
    m_anchorKeySeconds = secondsSince(start);
    const fs::path inbox = this->inbox("cli");
    fs::create_directories(inbox);
    std::vector<std::string> receiveArgs = cliGlobals(m_work / "cli-receiver");
    receiveArgs.insert(receiveArgs.end(), {"receive", key, "--dir", inbox.string()});
    BenchProcess receiver(cli, receiveArgs, {{"PARCELORA_HTTP_PORTS", freePort()}},
                          [](const std::string&) {});
    // The receiver's exit ends the timing. The sender is waited for afterwards.
    const int received = receiver.wait();
    const double seconds = secondsSince(start);
    const int sent = sender.wait();
    if (received != 0 || sent != 0)
        throw Failure("the anchor failed (sender " + std::to_string(sent) + ", receiver " +
                      std::to_string(received) + ")");
    checkCopy(inbox);
    return seconds;
}

double FlowBench::flowTransfer()
{
    ExpandingHost host;
    host.meter = &m_stalls;
    host.shots = QString::fromStdString(m_shots);
    host.list.resize(640, 900);
    host.list.show();
    // From here on, the flow's card goes into host.list.
    TransItemHost::install(&host);
    FlowTest::UiRecorder ui;
    const fs::path inbox = this->inbox("flow");
    fs::create_directories(inbox);
    std::unique_ptr<Receive> receive;
    double keySeconds = 0;
    bool receiverMarked = false;

    // The program's window has drawn text and read pictures long before a
    // transfer starts; this process has not, and would pay for its font and
    // picture plug-ins at the first card.
    {
        // Warm-up: drawing text and loading a resource picture makes this process pay those
        // first-use costs outside the timing.
        QLabel text(QStringLiteral("Files 10000 | 39 MB"));
        text.grab();
        QImage(QStringLiteral(":/resource/filethumb/icon_big_text.png")).isNull();
    }

    // Gathering the folder's files is part of a send from the window.
    const auto start = Clock::now();
    const TransFileStateList files =
        FileCollector::instance()->collectPaths({QString::fromStdString(m_source.string())});
    const double collectSeconds = secondsSince(start);
    Sender* sender = SendInvoker::instance()->newSender(files, ParamUpload::ByKey, QString());
    Sender::connectUi(sender, &ui);
    // Runs on the GUI thread when the key arrives. The receiver is started then, on its own
    // thread, and the time to the key is taken.
    QObject::connect(sender, &Sender::sendKey, [&](const QString& key, const QString&) {
        std::vector<std::string> args = cliGlobals(m_work / "cli-receiver");
        args.insert(args.end(), {"receive", key.toStdString(), "--dir", inbox.string()});
        receive = std::make_unique<Receive>(std::move(args));
        keySeconds = secondsSince(start);
        m_stalls.mark(QStringLiteral("key"));
    });

    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, [&] {
        const bool failed = !ui.errorText().isEmpty();
        // The loop ends on failure (any error text), or once the history entry exists and the
        // receiver has exited.
        if (failed || (host.historyId >= 0 && receive && receive->done()))
            loop.quit();
    });
    // A second handler on the same timer, which marks the receiver's exit once.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (receive && receive->done() && !receiverMarked) {
            receiverMarked = true;
            m_stalls.mark(QStringLiteral("receiver exited"));
        }
    });
    // The moments of the end, as the loop sees them: the card ends (its files
    // take their end states), its picture is final, the entry is handed to
    // the history's thread.
    QTimer steps;
    steps.setInterval(1);
    bool cardEnded = false;
    bool pictureFinal = false;
    bool handedOver = false;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        TransTaskItem* card = host.card;
        // The card showing its loading state is taken as the moment it ended.
        if (!cardEnded && card && card->core()->isLoadingShown()) {
            cardEnded = true;
            m_stalls.mark(QStringLiteral("card ended"));
        }
        if (cardEnded && !pictureFinal && card && card->isThumbnailFinal()) {
            pictureFinal = true;
            m_stalls.mark(QStringLiteral("picture final"));
        }
        if (!handedOver && HistoryWriteHelper::instance()->hasPendingWrites()) {
            handedOver = true;
            m_stalls.mark(QStringLiteral("entry handed over"));
        }
    });
    // The meter, the timers and the first mark start before sender->start, so the cost of starting
    // the send is measured.
    m_stalls.start();
    check.start();
    steps.start();
    m_stalls.mark(QStringLiteral("send start"));
    sender->start();
    m_stalls.mark(QStringLiteral("send started"));
    loop.exec();
    m_stalls.stop();
    // Stays 0 when no key came and no receiver was started.
    const double receiverSeconds =
        receive ? std::chrono::duration<double>(receive->end() - start).count() : 0;
    // The loop looks at both ends only now and then: the flow ends at the
    // later of the two, as each was taken when it came.
    const double historySeconds =
        host.historyId >= 0 ? std::chrono::duration<double>(host.historyAt - start).count()
                            : secondsSince(start);
    // For example, a history entry at 4.2 s and a receiver exit at 4.0 s give 4.2 s.
    const double seconds = std::max(historySeconds, receiverSeconds);

    if (!ui.errorText().isEmpty())
        throw Failure("the flow failed: " + ui.errorText().toStdString());
    TaskBase* task = sender->task();
    // Waits for the task's thread while the event loop keeps turning, so the signals it queues are
    // still delivered.
    while (task->isRunning())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    task->join();
    // Delivers events still posted, such as deferred deletions, before the checks.
    QApplication::sendPostedEvents();
    const int code = receive->code();
    receive.reset();
    TransItemHost::install(nullptr);
    if (code != 0)
        throw Failure("the flow's receiver exited with " + std::to_string(code));
    const QList<HistoryInfo> rows = m_setting.history();
    // One entry is expected per run so far. A different count, or a non-zero last result, is only
    // printed as a note.
    if (rows.size() != m_run || rows.last().result() != 0)
        std::fprintf(stderr, "note: %d history rows after run %d, result of the last %d\n",
                     int(rows.size()), m_run, rows.isEmpty() ? -1 : rows.last().result());
    checkCopy(inbox);
    if (!host.shots.isEmpty() && !rows.isEmpty()) {
        // The entry as its room shows it, in place of the card.
        CustomList entries(nullptr);
        entries.resize(640, 300);
        entries.appendItem(new LoadHistoryItem(rows.last(), &entries));
        entries.show();
        QApplication::processEvents();
        entries.grab().save(host.shots + QStringLiteral("/history-entry.png"));
    }
    std::printf("  flow: files gathered after %.3f s, key after %.3f s, receiver exit after "
                "%.3f s, history entry after %.3f s (%.0f ms after the receiver's exit), %ld "
                "ticks, longest stall from %.0f ms\n",
                collectSeconds, keySeconds, receiverSeconds, historySeconds,
                (historySeconds - receiverSeconds) * 1000, m_stalls.ticks, m_stalls.longestAtMs);
    m_stalls.printTrace();
    return seconds;
}

int FlowBench::run()
{
    m_setting.SetUp();
    m_setUp = true;
    // The fixture's SetUp records failed assertions instead of throwing, so they are checked here.
    if (::testing::Test::HasFailure())
        throw Failure("the service double or the settings could not be set up");
    if (!m_fileLog) {
        // The tests' settings keep a log file; the program keeps none
        // unless asked to.
        GlobalConfig::instance()->setFileLog(false);
        FileLogWriter::deleteInstance();
        TaskManager::instance()->init();
    }
    // Production delays for the flow, as parcelora-cli runs with them.
    Velkaro::Delays::setDivisor(1);
    m_work = ParceloraTest::TestEnvironment::makeTempDir("flow-bench");
    m_source = makeFiles(m_work / "data", m_files, m_size, m_picture);
    // The receiver's data folder is registered once and used by both receives of every run.
    registerCli(m_work / "cli-receiver");

    std::printf("%ld files of %ld bytes, through the service double on 127.0.0.1, %d runs\n",
                m_files, m_size, m_runs);
    double bestDriver = 0;
    double bestFlow = 0;
    double longestStall = 0;
    double longestIdle = 0;
    long overTarget = 0;
    std::vector<double> ratios;
    for (m_run = 1; m_run <= m_runs; ++m_run) {
        std::printf("run %d\n", m_run);
        std::fflush(stdout);
        const double driver = driverTransfer();
        std::printf("  anchor: key after %.3f s, receiver exit after %.3f s, load average %.2f\n",
                    m_anchorKeySeconds, driver, loadAverage());
        std::fflush(stdout);
        // The same meter on an idle loop for the anchor's time: what the
        // machine's load alone costs the GUI thread.
        {
            QEventLoop idle;
            m_idle.reset();
            m_idle.start();
            // Seconds to milliseconds: for example, 3.456 s gives 3456 ms.
            QTimer::singleShot(static_cast<int>(driver * 1000), &idle, &QEventLoop::quit);
            idle.exec();
            m_idle.stop();
        }
        m_stalls.reset();
        const double flow = flowTransfer();
        std::printf("  ratio %.3f, longest stall %.1f ms\n", flow / driver, m_stalls.longestMs);
        std::fflush(stdout);
        // The first run sets each best, and later runs keep the smaller time.
        bestDriver = m_run == 1 ? driver : std::min(bestDriver, driver);
        bestFlow = m_run == 1 ? flow : std::min(bestFlow, flow);
        longestStall = std::max(longestStall, m_stalls.longestMs);
        longestIdle = std::max(longestIdle, m_idle.longestMs);
        overTarget += m_stalls.overTarget;
        ratios.push_back(flow / driver);
    }
    // Compares best times. For example, 4.4 s over 4.0 s gives 1.10, which still meets the target.
    const double ratio = bestFlow / bestDriver;
    std::sort(ratios.begin(), ratios.end());
    const long rss = BenchSupport::statusKiB("VmRSS:");
    const long peak = BenchSupport::statusKiB("VmHWM:");

    std::printf("\n%-34s %12s %12s\n", "figure", "value", "target");
    std::printf("%-34s %10.2f s %12s\n", "driver (parcelora-cli), best", bestDriver, "");
    std::printf("%-34s %10.2f s %12s\n", "flow (card expanded), best", bestFlow, "");
    std::printf("%-34s %12.3f %12s  %s\n", "ratio flow / driver, best times", ratio, "<= 1.10",
                ratio <= 1.10 ? "ok" : "MISSED");
    // The middle element of the sorted ratios: index 1 of 3 runs. For an even count it is the
    // upper of the two middle values.
    std::printf("%-34s %12.3f %12s\n", "ratio of the runs, median", ratios[ratios.size() / 2], "");
    std::printf("%-34s %9.1f ms %12s  %s\n", "longest GUI-thread stall, all runs", longestStall,
                "< 50 ms", longestStall < 50 ? "ok" : "MISSED");
    std::printf("%-34s %12ld %12s\n", "stalls of 50 ms or more", overTarget, "");
    std::printf("%-34s %9.1f ms %12s\n", "longest stall idle, same times", longestIdle, "");
    std::printf("%-34s %12.2f %12s\n", "load average (1 min)", loadAverage(), "");
    std::printf("%-34s %8ld KiB %12s\n", "GUI process RSS now", rss, "");
    std::printf("%-34s %8ld KiB %12s\n", "GUI process RSS peak", peak, "");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long files = 10000;
    long size = 4096;
    int runs = 3;
    std::string shots;
    bool fileLog = false;
    bool picture = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to the usage error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--files" && hasValue) {
            files = std::atol(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            size = std::atol(argv[++i]);
        } else if (arg == "--runs" && hasValue) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--file-log") {
            fileLog = true;
        } else if (arg == "--picture") {
            picture = true;
        } else if (arg == "--shots" && hasValue) {
            shots = argv[++i];
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    if (files < 1 || size < 0 || runs < 1) {
        std::fputs(Usage, stderr);
        return 2;
    }

    ParceloraTest::TestEnvironment::setUp();
    int rc = 1;
    {
        // Qt gets only the program name, so it never sees the bench's own options.
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        WidgetTest::loadResources();
        try {
            FlowBench bench(files, size, runs, shots, fileLog, picture);
            rc = bench.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "parcelora-flow-bench: %s\n", e.what());
            rc = 1;
        }
        // The singletons are deleted while the QApplication still exists.
        SendInvoker::deleteInstance();
        WidgetTest::deleteSingletons();
    }
    ParceloraTest::TestEnvironment::tearDown();
    return rc;
}
