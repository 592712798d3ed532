/*
 * Helpers for transfer tests. TaskProbe records a TransferTask's events and lets a test wait for
 * codes or for the finish, and LogLines collects the core's log output. TransferFixture starts a
 * TestService double on a free loopback port and builds upload and download tasks wired to its
 * options and credentials. Free functions read and build file trees, toggle Linux folder flags
 * through ioctl, and write the receiver's state records with TemporaryRecords, so a download can
 * start as if an earlier one had been cut off. FatFolder mounts a FAT image through FUSE and
 * unmounts it when it goes.
 */
#include "transfer_Fixture.h"

#include "ChildProcess.h"
#include "WaitUntil.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/ReceiveFolder.h"
#include "velkaro/transfer/StretchHasher.h"
#include "velkaro/transfer/TemporaryRecords.h"
#include "velkaro/transport/HttpServer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace TransferTest {

TaskProbe::TaskProbe(Velkaro::TransferTask& task) : m_task(task)
{
    auto record = m_listener.hook();
    // Records into the RecordingListener first, then appends the code under m_mutex and wakes
    // waitFor, which reads m_seen rather than the recorder. The lambda captures this, so the probe
    // must stay where it is while the task runs.
    m_task.listener = [this, record](int type, int code, const void* param) {
        record(type, code, param);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(code);
        m_cond.notify_all();
    };
}

TaskProbe::~TaskProbe()
{
    m_task.cancel();
    // Joins after cancel so that no callback can still be running in this object when its members
    // go.
    m_task.join();
}

int TaskProbe::finish(std::chrono::seconds timeout)
{
    if (!m_listener.waitFinished(timeout))
        return 0;
    m_task.join();
    // Joined before reading, so no entry can arrive after the last one is taken.
    return m_listener.entries().back().code;
}

bool TaskProbe::waitFor(int code, std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate rescans all of m_seen on each wake, so a code posted before the call also
    // counts.
    return m_cond.wait_for(lock, timeout, [&] {
        return std::find(m_seen.begin(), m_seen.end(), code) != m_seen.end();
    });
}

bool TaskProbe::waitFor(int code, std::size_t times, std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [&] {
        // Counts every occurrence seen so far; a times of 0 succeeds at once.
        return static_cast<std::size_t>(std::count(m_seen.begin(), m_seen.end(), code)) >= times;
    });
}

bool TaskProbe::posted(int code) const
{
    // Reads the recorder's codes rather than m_seen, so it takes none of this probe's locks.
    const auto all = codes();
    return std::find(all.begin(), all.end(), code) != all.end();
}

std::wstring TaskProbe::key() const
{
    // boost::any_cast throws bad_any_cast if the stored value is not a std::wstring.
    return boost::any_cast<std::wstring>(m_task.getValue(Velkaro::TransferTask::VALUE_KEY));
}

LogLines::LogLines()
{
    Velkaro::BaseTask::setLogHandlers(
        [this](int, const char* text) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // A null text is kept as an empty line. The notify comes after the lock is
                // released, so a woken waiter does not block on it at once.
                m_lines.emplace_back(text ? text : "");
            }
            m_added.notify_all();
        },
        nullptr);
}

LogLines::~LogLines()
{
    // Clears the static handlers so the core no longer calls into this object after it is
    // destroyed.
    Velkaro::BaseTask::setLogHandlers(nullptr, nullptr);
}

std::vector<std::string> LogLines::containing(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> found;
    for (const std::string& line : m_lines) {
        if (line.find(fragment) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

bool LogLines::waitForMore(const std::string& fragment, std::size_t than,
                           std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each line is looked at once, however long the wait.
    std::size_t seen = 0;
    std::size_t found = 0;
    return m_added.wait_for(lock, timeout, [&] {
        for (; seen < m_lines.size(); ++seen) {
            if (m_lines[seen].find(fragment) != std::string::npos)
                ++found;
        }
        return found > than;
    });
}

void TransferFixture::SetUp()
{
    Velkaro::Delays::setDivisor(10);
    Velkaro::BaseTask::setApiKey(ParceloraTest::TestService::DefaultApiKey);
    // A single port for the local HttpServer, one found free on loopback.
    Velkaro::HttpServer::setPorts({ParceloraTest::TestEnvironment::freeLoopbackPort()});
    // The service is made before the options because both options take its apiUrl().
    service = std::make_unique<ParceloraTest::TestService>();
    sendOption = std::make_unique<SendOption>(service->apiUrl());
    work = ParceloraTest::TestEnvironment::makeTempDir("transfer");
    stateDir = ParceloraTest::TestEnvironment::makeTempDir("state");
    // Received files go to work/inbox, while the state folder is the separate stateDir that the
    // note helpers write into.
    receiveOption = std::make_unique<ReceiveOption>(
        service->apiUrl(), Velkaro::fromUtf8(work + "/inbox"), Velkaro::fromUtf8(stateDir));
}

void TransferFixture::TearDown()
{
    // The service goes before the divisor returns to 1; the API key and ports are left as set.
    service.reset();
    Velkaro::Delays::setDivisor(1);
}

std::unique_ptr<Velkaro::UploadTask>
TransferFixture::makeSender(const std::vector<std::wstring>& paths, int mode)
{
    // The credential and option are pointers to fixture members, so the task must not outlive the
    // fixture.
    auto task = std::make_unique<Velkaro::UploadTask>(paths, mode, std::wstring());
    task->setCredential(&senderCredential);
    task->setOption(sendOption.get());
    return task;
}

std::unique_ptr<Velkaro::DownloadTask> TransferFixture::makeReceiver(const std::wstring& key,
                                                                     const std::string& folder)
{
    auto task = std::make_unique<Velkaro::DownloadTask>(key, Velkaro::fromUtf8(folder));
    task->setCredential(&receiverCredential);
    task->setOption(receiveOption.get());
    return task;
}

void TransferFixture::setPolicy(const Json::Value& members)
{
    service->control("POST", "transfer-policy", members);
}

std::map<std::string, std::string> treeContents(const std::string& root)
{
    std::map<std::string, std::string> files;
    // A missing root gives an empty map instead of the exception recursive_directory_iterator
    // would throw.
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] =
                ParceloraTest::readFile(entry.path().string());
    }
    return files;
}

std::string describe(const std::map<std::string, std::string>& files)
{
    std::string text;
    // std::map iterates in name order, so the text is the same from run to run.
    for (const auto& [name, bytes] : files)
        text += name + " (" + std::to_string(bytes.size()) + " bytes, md5 " +
                Velkaro::md5Hex(bytes) + ")\n";
    return text;
}

std::vector<std::string> treeEntries(const std::string& root)
{
    std::vector<std::string> entries;
    if (!fs::exists(root))
        return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.push_back(fs::relative(entry.path(), root).string());
    // Sorted because directory iteration order is unspecified.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::string> temporaryFiles(const std::string& root)
{
    std::vector<std::string> found;
    for (const std::string& entry : treeEntries(root)) {
        // ".parcelora" is 10 characters; the size check stops size() - 10 from wrapping for
        // shorter names.
        if (entry.size() >= 10 && entry.compare(entry.size() - 10, 10, ".parcelora") == 0)
            found.push_back(entry);
    }
    return found;
}

void makeFile(const std::string& path, const std::string& bytes, long mtime)
{
    fs::create_directories(fs::path(path).parent_path());
    ParceloraTest::writeFile(path, bytes);
    // Only a positive mtime is applied, to both access and modification time with zero
    // nanoseconds. The default 0 keeps whatever time the write left.
    if (mtime > 0) {
        struct timespec times[2];
        times[0].tv_sec = mtime;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

long modificationTime(const std::string& path)
{
    struct stat facts;
    // Returns -1 when stat fails, for example when there is no such file.
    if (::stat(path.c_str(), &facts) != 0)
        return -1;
    return static_cast<long>(facts.st_mtime);
}

std::string patternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Deterministic: the same size and seed give the same bytes, each the low 8 bits of one draw.
    std::minstd_rand generator(seed);
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::string driverProgram()
{
    return ParceloraTest::TestEnvironment::binDir() + "/parcelora-cli";
}

std::vector<std::string> driverArgs(const std::string& apiUrl, const std::string& dataDir,
                                    const std::vector<std::string>& command)
{
    // The options come first, so the command and its own arguments always come last.
    std::vector<std::string> args = {"--api-url", apiUrl, "--data-dir", dataDir};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// Waits (on the file itself) until the file holds at least n bytes.
bool waitForFileSize(const std::string& path, std::uint64_t n)
{
    return ParceloraTest::waitUntil([&] {
        std::error_code error;
        // On failure, file_size with an error_code returns (uintmax_t)-1, which is >= any n. The
        // !error test, evaluated after file_size has set error, rejects that case.
        return fs::file_size(path, error) >= n && !error;
    });
}

namespace {

bool setFolderFlag(const std::string& folder, int flag, bool on)
{
    // O_DIRECTORY makes open fail on anything but a folder, which gives false.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Read-modify-write: only the given bit changes, and the other flags are written back as
        // they were read.
        flags = on ? flags | flag : flags & ~flag;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool setImmutable(const std::string& folder, bool on)
{
    return setFolderFlag(folder, FS_IMMUTABLE_FL, on);
}

bool setAppendOnly(const std::string& folder, bool on)
{
    return setFolderFlag(folder, FS_APPEND_FL, on);
}

MutableAtEnd::~MutableAtEnd()
{
    // Both flags are cleared whatever either call returns.
    setImmutable(m_folder, false);
    setAppendOnly(m_folder, false);
}

bool immutableFlagWorks(const std::string& parent)
{
    const std::string probe = parent + "/flag-probe";
    fs::create_directories(probe);
    // Short-circuit: the clear runs only if the set worked, so true means the flag could be both
    // set and cleared, and the probe folder is left mutable.
    return setImmutable(probe, true) && setImmutable(probe, false);
}

bool noteTemporary(const std::string& stateDir, const std::string& key, const std::string& folder,
                   const std::string& temporary, std::uint64_t size, int time, std::int64_t expires)
{
    // A non-empty record path means the note was stored.
    return !noteTemporaries(stateDir, key, folder, {{temporary, size, time}}, expires).empty();
}

Velkaro::NotedFile notedFile(const std::string& path, const Velkaro::FileIdentity& made)
{
    // Noted as a receive notes the bytes as it writes them.
    Velkaro::NotedFile noted;
    noted.made = made;
    const std::string bytes = ParceloraTest::readFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Velkaro::StretchHasher hasher;
    std::vector<std::pair<std::uint64_t, Velkaro::NotedFile::Stretch>> done;
    // All bytes are added in one call from offset 0, and the stretches are read back through the
    // same descriptor before it is closed.
    hasher.add(fd, bytes.data(), 0, bytes.size(), done);
    noted.stretches = hasher.stretches(fd);
    ::close(fd);
    return noted;
}

namespace {

// Stores text (made by TemporaryRecords::add and addPlaced) as the record of
// key's download into folder; the path of the record, or empty.
std::string storeRecord(const std::string& stateDir, const std::string& key,
                        const std::string& folder, const std::string& text, std::int64_t expires)
{
    Velkaro::TemporaryRecords records;
    records.setFolder(Velkaro::fromUtf8(stateDir));
    // fs::canonical throws if folder does not exist. The canonical path keys the record and is
    // part of its file name below.
    const std::string canonical = fs::canonical(folder).string();
    // Anything but Held from take, or a failed store, gives an empty path.
    if (records.take(Velkaro::fromUtf8(key), canonical, expires) !=
            Velkaro::TemporaryRecords::Taken::Held ||
        !records.store(text))
        return {};
    // The record's file name is the md5 hex of key, a newline and the canonical folder.
    return records.location() + "/" + Velkaro::md5Hex(key + '\n' + canonical);
}

} // namespace

std::string noteTemporaries(const std::string& stateDir, const std::string& key,
                            const std::string& folder, const std::vector<NotedTemporary>& noted,
                            std::int64_t expires)
{
    // The record vouches for the very files there, and for their bytes.
    Velkaro::ReceiveFolder inbox;
    if (!inbox.open(folder))
        return {};
    std::string text;
    for (const NotedTemporary& note : noted) {
        Velkaro::ReceiveFolder::Facts facts;
        // One temporary whose facts cannot be read gives an empty result, and nothing is stored.
        if (!inbox.facts(note.temporary, facts))
            return {};
        Velkaro::TemporaryRecords::add(
            text, note.temporary,
            {note.size, note.time, notedFile(folder + "/" + note.temporary, facts.identity)});
    }
    return storeRecord(stateDir, key, folder, text, expires);
}

std::string notePlacedFiles(const std::string& stateDir, const std::string& key,
                            const std::string& folder, const std::vector<NotedPlaced>& noted)
{
    std::string text;
    for (const NotedPlaced& note : noted) {
        const fs::path file(note.file);
        Velkaro::ReceiveFolder there;
        Velkaro::ReceiveFolder::Facts facts;
        // Each placed file's own parent folder is opened, so the file can be anywhere, not only
        // below folder.
        if (!there.open(file.parent_path().string()) ||
            !there.facts(file.filename().string(), facts))
            return {};
        Velkaro::TemporaryRecords::addPlaced(
            text, note.senderName,
            {note.name, note.size, note.time, notedFile(note.file, facts.identity)});
    }
    // Placed-file records are stored with expiry 0.
    return storeRecord(stateDir, key, folder, text, 0);
}

FatFolder::FatFolder(const std::string& work) : m_path(work + "/fat")
{
    const std::string image = work + "/fat.img";
    fs::create_directories(m_path);
    // On failure the reason is kept and no mount is tried.
    const auto made = ParceloraTest::ChildProcess::run("mkfs.vfat", {"-C", image, "65536"});
    if (made.exitCode != 0) {
        m_problem = "no FAT image can be made here (mkfs.vfat, from dosfstools): " + made.err;
        return;
    }
    const auto mounted = ParceloraTest::ChildProcess::run("fusefat", {"-o", "rw+", image, m_path});
    // A non-empty problem() means the folder exists but is not a FAT mount.
    if (mounted.exitCode != 0)
        m_problem = "no FAT image can be mounted here (fusefat, and FUSE): " + mounted.err;
}

FatFolder::~FatFolder()
{
    // Unmounts only when both steps worked. --lazy detaches the mount even if something still
    // holds files open there.
    if (m_problem.empty())
        ParceloraTest::ChildProcess::run("umount", {"--lazy", m_path});
}

} // namespace TransferTest
