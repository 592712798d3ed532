// A file whose source changes while it is sent: saved anew by an editor
// (emptied, then written smaller), rewritten in place at the same size (also
// with its old modification time put back), truncated, or grown, between its
// first and its last byte. On every route
// the sender fails that file, naming it, neither side ends in success, and
// nothing that matches neither version stands under the file's name. The
// middle of the file is made certain, never left to timing: the service
// double holds a relayed upload after its first part, and on the direct
// routes the receiver's writer holds after its first part. The same gate
// makes certain that a whole file whose folder takes it only seconds after
// its last byte is received on both direct routes. Many whole files whose
// folder never takes them end the receive at once when it is canceled, and
// at the folder's time otherwise.
#include "transfer_Fixture.h"

#include "ChildProcess.h"
#include "WaitUntil.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/TemporaryRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <tuple>

using namespace TransferTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ::testing::HasSubstr;
using ::testing::Not;
using Velkaro::DownloadTask;
using Velkaro::TransferTask;
using Velkaro::UploadTask;

namespace fs = std::filesystem;

namespace {

constexpr long SenderTime = 1500000000;
// Far more than the sockets and buffers between the two sides hold, so that
// most of the file is read after the rewrite.
constexpr std::size_t FileSize = 32u << 20;
constexpr std::uint64_t FirstPart = 1u << 20;
constexpr const char* SendPath = "/transfer/ts1/send";

enum class Change
{
    EditorSave,
    InPlace,
    Truncate,
    Grow,
};

struct ChangeCase
{
    const char* name;
    Change change;
    // The old modification time is put back after the change, as backup and
    // sync tools do.
    bool timePutBack = false;
};

// The source's bytes after the change.
std::string changedVersion(Change change, const std::string& original)
{
    switch (change) {
    case Change::EditorSave:
        return patternBytes(original.size() / 2, 2);
    case Change::InPlace:
        return patternBytes(original.size(), 2);
    case Change::Truncate:
        return original.substr(0, original.size() / 2);
    case Change::Grow:
        return original + patternBytes(original.size() / 4, 2);
    }
    return std::string();
}

// Changes the file the way the case says, without replacing it, and sets
// its modification time, so that the change is certain to show.
void changeSource(Change change, const std::string& path, const std::string& bytes, long mtime)
{
    // An editor empties the file before it writes the new contents.
    const int fd = ::open(path.c_str(), O_WRONLY | (change == Change::EditorSave ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    // A truncate writes nothing; a growth only adds to the end.
    std::size_t done = change == Change::Truncate ? bytes.size()
                       : change == Change::Grow ? static_cast<std::size_t>(::lseek(fd, 0, SEEK_END))
                                                : 0;
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(done), SEEK_SET), static_cast<off_t>(done));
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    struct timespec times[2];
    times[0].tv_sec = mtime;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Holds the first write or read at or past an offset until it is opened.
class ByteGate
{
public:
    explicit ByteGate(std::uint64_t at) : m_at(at) {}

    void pass(std::uint64_t offset)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (offset < m_at || m_open)
            return;
        m_reached = true;
        m_cond.notify_all();
        m_cond.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
    }
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [this] { return m_reached; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }

private:
    std::uint64_t m_at;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_reached = false;
    bool m_open = false;
};

// A transport as the task sees it: bytes for a file go to the file, or come
// from it, as they would, through the real transport, but pass the gate
// first. The gate holds the thread that moves the bytes. On the serving side
// that is one of the local server's few threads, each of which serves many
// connections: where other files must move while one is held, the gate
// belongs on the side that asks for the bytes, whose threads are the file's
// own.
class GatedTransport : public Velkaro::Transfer
{
public:
    GatedTransport(Velkaro::Transfer& real, ByteGate& gate) : m_real(real), m_gate(gate) {}

    bool receive(const std::string& url, std::uint64_t size, Velkaro::Writer writer,
                 std::uint64_t offset) override
    {
        return m_real.receive(url, size, std::move(writer), offset);
    }
    bool receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                       std::uint64_t offset) override
    {
        if (path.empty())
            return m_real.receiveToFile(url, size, path, offset);
        // The download gave this transport its way of opening files: the
        // real one opens them that way too, so the files are the download's.
        if (!m_real.hasFileOpener())
            m_real.setFileOpener(shared()->opener);
        Velkaro::Writer file = Velkaro::FileCallback(url, path, size, m_real.shared()).writer();
        ByteGate& gate = m_gate;
        return m_real.receive(
            url, size,
            [file, &gate](const char* data, std::uint64_t at, std::uint32_t length) {
                gate.pass(at);
                return file(data, at, length);
            },
            offset);
    }
    bool send(Velkaro::Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override
    {
        return m_real.send(std::move(reader), offset, size, url);
    }
    bool sendFromFile(const std::wstring& path, std::uint64_t offset, const std::string& url,
                      Velkaro::SourceCheck check) override
    {
        std::uint64_t size = 0;
        if (!Velkaro::WideFile::sizeOf(path, size))
            return false;
        Velkaro::FileCallback source(url, path, size, &m_real);
        source.checkAtEnd(std::move(check));
        Velkaro::Reader file = source.reader();
        ByteGate& gate = m_gate;
        return m_real.send(
            [file, &gate](char* buffer, std::uint64_t at, std::uint32_t length) {
                gate.pass(at);
                return file(buffer, at, length);
            },
            offset, size, url);
    }

private:
    Velkaro::Transfer& m_real;
    ByteGate& m_gate;
};

// Gates by file name; the one named "" stands for every other file.
using Gates = std::map<std::wstring, ByteGate*>;

// The gate of a file, null when none stands for it.
ByteGate* gateOf(const Gates& gates, const std::wstring& name)
{
    auto found = gates.find(name);
    if (found == gates.end())
        found = gates.find(L"");
    return found != gates.end() ? found->second : nullptr;
}

// A download whose files' writes pass their gates.
class GatedDownload : public DownloadTask
{
public:
    GatedDownload(const std::wstring& key, const std::wstring& folder, Gates gates)
        : DownloadTask(key, folder), m_gates(std::move(gates))
    {
    }
    GatedDownload(const std::wstring& key, const std::wstring& folder, ByteGate& gate)
        : GatedDownload(key, folder, Gates{{L"", &gate}})
    {
    }
    ~GatedDownload() override { stopAndJoin(); }

protected:
    bool transferFile(Velkaro::Transfer& transport, const std::string& url, FileState& file,
                      std::uint64_t offset) override
    {
        ByteGate* gate = gateOf(m_gates, file.name);
        if (!gate)
            return DownloadTask::transferFile(transport, url, file, offset);
        GatedTransport gated(transport, *gate);
        return DownloadTask::transferFile(gated, url, file, offset);
    }

private:
    Gates m_gates;
};

// A direct upload whose files' reads pass their gates; a file no gate
// stands for goes as it would.
class GatedUpload : public UploadTask
{
public:
    GatedUpload(const std::vector<std::wstring>& paths, Gates gates)
        : UploadTask(paths, TransferTask::MODE_DIRECT, std::wstring()), m_gates(std::move(gates))
    {
    }
    ~GatedUpload() override { stopAndJoin(); }

protected:
    bool transferFile(Velkaro::Transfer& transport, const std::string& url, FileState& file,
                      std::uint64_t offset) override
    {
        ByteGate* gate = gateOf(m_gates, file.name);
        if (!gate)
            return UploadTask::transferFile(transport, url, file, offset);
        GatedTransport gated(transport, *gate);
        return UploadTask::transferFile(gated, url, file, offset);
    }

private:
    Gates m_gates;
};

struct Route
{
    const char* name;
    int mode;
    // Direct routes: which side's local server the bytes go through.
    const char* passiveSide;
};

using Row = std::tuple<Route, ChangeCase>;

void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

void PrintTo(const ChangeCase& change, std::ostream* out)
{
    *out << change.name;
}

// A case's name made of the words given, as a test name may hold them.
std::string caseName(std::initializer_list<const char*> words)
{
    std::string name;
    for (const char* c : words) {
        for (; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_')
                name += *c;
        }
    }
    return name;
}

// The driver's lines on one file after its listing, oldest first.
std::vector<std::string> linesAbout(const std::string& output, const std::string& name)
{
    std::vector<std::string> about;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ": ", 0) == 0)
            about.push_back(line);
    }
    return about;
}

// Whether a line on a file says only how far its bytes went, which a later
// line may follow once they move again.
bool saysHowFar(const std::string& line)
{
    return line.back() == '%' || line.find(": stopped at ") != std::string::npos ||
           line.find(": resuming at ") != std::string::npos ||
           line.find(": starting over from the first byte") != std::string::npos;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return caseName({std::get<0>(info.param).name, "_", std::get<1>(info.param).name});
}

class SourceChangedTest : public TransferFixture, public ::testing::WithParamInterface<Row>
{
protected:
    // The sender's exchanges, oldest first.
    std::vector<std::string> senderStates()
    {
        std::vector<std::string> states;
        for (const Json::Value& request : service->requests(SendPath)) {
            Json::Value body;
            if (Json::Reader().parse(request["body"].asString(), body))
                states.push_back(body["state"].asString());
        }
        return states;
    }

    // Until the relay store holds at least n bytes of the key's first file.
    bool waitForRelayed(const std::string& key, std::uint64_t n)
    {
        return service->waitForTransfers([&](const Json::Value& all) {
            const Json::Value& files = all["keys"][key]["channels"]["primary"]["files"];
            return files.isArray() && files.size() == 1 && files[0]["held"].asUInt64() >= n;
        });
    }

    void holdRelayAfter(std::uint64_t bytes)
    {
        Json::Value hold(Json::objectValue);
        hold["after_bytes"] = Json::UInt64(bytes);
        service->control("POST", "relay/hold", hold);
    }
};

} // namespace

TEST_P(SourceChangedTest, TheSenderFailsTheFileAndNothingTornStandsUnderItsName)
{
    const Route route = std::get<0>(GetParam());
    const Change change = std::get<1>(GetParam()).change;
    const std::string source = work + "/out/payload.bin";
    const std::string original = patternBytes(FileSize, 1);
    const std::string changed = changedVersion(change, original);
    makeFile(source, original, SenderTime);
    const bool relayed = route.mode == TransferTask::MODE_UPLOAD;
    if (relayed) {
        holdRelayAfter(FirstPart);
    } else {
        Json::Value policy(Json::objectValue);
        policy["passive_side"] = route.passiveSide;
        setPolicy(policy);
    }

    auto sender = makeSender({Velkaro::fromUtf8(source)}, route.mode);
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    const std::wstring key = sending.key();

    const std::string inbox = work + "/inbox";
    ByteGate gate(relayed ? UINT64_MAX : FirstPart);
    GatedDownload receiver(key, Velkaro::fromUtf8(inbox), gate);
    receiver.setCredential(&receiverCredential);
    receiver.setOption(receiveOption.get());
    TaskProbe receiving(receiver);
    receiving.start();

    // In the middle of the file: its first part went, the rest has not.
    if (relayed)
        ASSERT_TRUE(waitForRelayed(Velkaro::toUtf8(key), FirstPart));
    else
        ASSERT_TRUE(gate.waitReached());
    changeSource(change, source, changed,
                 std::get<1>(GetParam()).timePutBack ? SenderTime : SenderTime + 100);
    if (relayed)
        service->control("POST", "relay/release");
    else
        gate.open();

    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_ERROR)
        << ::testing::PrintToString(sending.codes());
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR)
        << ::testing::PrintToString(receiving.codes());

    // The sender names the file that changed (the driver's words are made
    // from it), and neither side calls it sent or received.
    const TransferTask::FileState* named = nullptr;
    for (const auto& entry : sending.entries()) {
        if (entry.type == TransferTask::ERROR && entry.code == UploadTask::ERROR_FILE_CHANGED)
            named = static_cast<const TransferTask::FileState*>(entry.param);
    }
    ASSERT_NE(named, nullptr) << ::testing::PrintToString(sending.codes());
    EXPECT_EQ(named->name, L"payload.bin");
    EXPECT_EQ(named->size, FileSize);
    EXPECT_FALSE(sending.posted(TransferTask::TRANSFERRING_END_FILE));
    EXPECT_FALSE(receiving.posted(TransferTask::TRANSFERRING_END_FILE));
    // The transfer server heard the failure, not a retry: no round could
    // send the file as it was announced.
    const std::vector<std::string> states = senderStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "fail") << ::testing::PrintToString(states);

    // Nothing torn stands under the file's name.
    const std::string placed = inbox + "/payload.bin";
    if (fs::exists(placed)) {
        const std::string held = ParceloraTest::readFile(placed);
        EXPECT_TRUE(held == original || held == changed)
            << "payload.bin holds " << held.size() << " bytes of neither version";
    }
    if (relayed) {
        const Json::Value relay = service->transfer(Velkaro::toUtf8(key));
        EXPECT_FALSE(relay["sealed"].asBool());
        EXPECT_EQ(relay["phase"].asString(), "failed");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SourceChangedTest,
    ::testing::Combine(
        ::testing::Values(Route{"upload", TransferTask::MODE_UPLOAD, ""},
                          Route{"direct, the sender serves", TransferTask::MODE_DIRECT, "sender"},
                          Route{"direct, the receiver serves", TransferTask::MODE_DIRECT,
                                "receiver"}),
        ::testing::Values(ChangeCase{"editor save", Change::EditorSave},
                          ChangeCase{"in place", Change::InPlace},
                          ChangeCase{"in place, its time put back", Change::InPlace, true},
                          ChangeCase{"truncate", Change::Truncate},
                          ChangeCase{"grow", Change::Grow})),
    rowName);

// A whole file whose folder does not let it be moved into place after its
// last byte: taken only seconds later, it is received (both sides succeed,
// and it is fetched once); never taken, the receive fails naming the cause
// once the time the folder is given ends. Either way the rounds that only
// wait on the folder go at the pace of ordinary rounds, not as fast as the
// transfer server answers.
enum class Folder
{
    TakenLater,
    NeverTaken,
    // On a file system turned read-only (after a while of refusing the
    // move as the others do, until nothing is open for writing in it).
    TurnedReadOnly,
};

struct FolderCase
{
    const char* name;
    Folder folder;
};

// A folder on a mount of its own, in a mount namespace of the test thread's
// own (that every thread it starts afterwards shares), which can be turned
// read-only once nothing in it is open for writing. What was open before
// the mount still reaches the folder through the mount it was opened on.
class OwnMount
{
public:
    explicit OwnMount(std::string folder) : m_folder(std::move(folder))
    {
        m_ok = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~OwnMount()
    {
        if (m_ok)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    OwnMount(const OwnMount&) = delete;
    OwnMount& operator=(const OwnMount&) = delete;

    bool ok() const { return m_ok; }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    std::string m_folder;
    bool m_ok = false;
};

using FolderRow = std::tuple<Route, FolderCase>;

void PrintTo(const FolderCase& folder, std::ostream* out)
{
    *out << folder.name;
}

class PlaceWindowTest : public TransferFixture, public ::testing::WithParamInterface<FolderRow>
{
protected:
    std::size_t receiverExchanges() { return service->requests("/transfer/ts1/recv").size(); }
};

TEST_P(PlaceWindowTest, AWholeFileWaitsForItsFolderAtTheRoundPace)
{
    if (!immutableFlagWorks(work))
        GTEST_SKIP() << "the file system keeps no immutable flag";
    const Route route = std::get<0>(GetParam());
    const Folder folder = std::get<1>(GetParam()).folder;
    const bool takenLater = folder == Folder::TakenLater;
    const std::string inbox = work + "/inbox";
    fs::create_directories(inbox);
    // The folder as it is beneath its own mount, where its flag can still be
    // changed once the mount is read-only.
    const int beneath = ::open(inbox.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(beneath, 0);
    const struct Closing
    {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{beneath};
    const std::string beneathPath = "/proc/self/fd/" + std::to_string(beneath);
    std::optional<OwnMount> mount;
    if (folder == Folder::TurnedReadOnly) {
        mount.emplace(inbox);
        if (!mount->ok())
            GTEST_SKIP() << "no mount of its own can be made here";
    }
    const std::string source = work + "/out/payload.bin";
    const std::string original = patternBytes(4u << 20, 5);
    makeFile(source, original, SenderTime);
    Json::Value policy(Json::objectValue);
    policy["passive_side"] = route.passiveSide;
    setPolicy(policy);

    auto sender = makeSender({Velkaro::fromUtf8(source)});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    const std::wstring key = sending.key();

    const MutableAtEnd mutableAtEnd(beneathPath);
    ByteGate gate(FirstPart);
    GatedDownload receiver(key, Velkaro::fromUtf8(inbox), gate);
    receiver.setCredential(&receiverCredential);
    receiver.setOption(receiveOption.get());
    TaskProbe receiving(receiver);
    receiving.start();

    // The temporary file is there, and the folder takes no new name.
    ASSERT_TRUE(gate.waitReached());
    ASSERT_TRUE(setImmutable(inbox, true));
    gate.open();
    ASSERT_TRUE(receiving.waitFor(TransferTask::TRANSFERRING_PAUSE));
    if (folder == Folder::TurnedReadOnly) {
        // The round after the last byte closes the temporary file.
        ASSERT_TRUE(ParceloraTest::waitUntil([&] { return mount->makeReadOnly(); }));
        ASSERT_TRUE(setImmutable(beneathPath, false));
    }
    const std::size_t exchangesBefore = receiverExchanges();
    const std::string id = Velkaro::toUtf8(key);
    if (takenLater) {
        // A few rounds that only wait on the folder.
        ASSERT_TRUE(service->waitForTransfers([&](const Json::Value& all) {
            const Json::Value& primary = all["keys"][id]["channels"]["primary"];
            return primary["round"].asInt() >= 4 || primary["phase"].asString() != "running";
        }));
        ASSERT_TRUE(setImmutable(inbox, false));
    }

    const int outcome = takenLater ? TransferTask::FINISHED_SUCCESS : TransferTask::FINISHED_ERROR;
    EXPECT_EQ(sending.finish(), outcome) << ::testing::PrintToString(sending.codes());
    EXPECT_EQ(receiving.finish(), outcome) << ::testing::PrintToString(receiving.codes());
    // One exchange per round of the length an ordinary round has while its
    // transport tries a file again, and no more, however fast the transfer
    // server answers; so the folder's time ends before the server's count of
    // rounds does.
    using Velkaro::Delays;
    const auto roundsInWindow =
        static_cast<std::size_t>(Delays::PlaceRetryWindow / Delays::TransferRetryWindow);
    EXPECT_LE(receiverExchanges() - exchangesBefore, roundsInWindow + 3);
    const auto files = boost::any_cast<std::vector<TransferTask::FileState*>>(
        receiver.getValue(TransferTask::VALUE_FILE_STATES));
    ASSERT_EQ(files.size(), 1u);
    if (takenLater) {
        EXPECT_TRUE(ParceloraTest::readFile(inbox + "/payload.bin") == original);
        EXPECT_THAT(temporaryFiles(inbox), ::testing::IsEmpty());
        EXPECT_FALSE(receiving.posted(TransferTask::TRANSFERRING_RESUME));
    } else {
        // The receive ended it, saying why, not the server's round limit.
        EXPECT_EQ(files[0]->failure.load(), TransferTask::FileState::Failure::NotPlaced);
        EXPECT_EQ(files[0]->placeError.load(), folder == Folder::TurnedReadOnly ? EROFS : EPERM);
        const Json::Value transfer = service->transfer(id);
        EXPECT_EQ(transfer["phase"].asString(), "failed");
        EXPECT_LT(transfer["round"].asInt(), 20);
        EXPECT_FALSE(fs::exists(inbox + "/payload.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    DirectRoutes, PlaceWindowTest,
    ::testing::Combine(::testing::Values(Route{"direct, the sender serves",
                                               TransferTask::MODE_DIRECT, "sender"},
                                         Route{"direct, the receiver serves",
                                               TransferTask::MODE_DIRECT, "receiver"}),
                       ::testing::Values(FolderCase{"taken seconds later", Folder::TakenLater},
                                         FolderCase{"never taken", Folder::NeverTaken},
                                         FolderCase{"turned read only", Folder::TurnedReadOnly})),
    [](const ::testing::TestParamInfo<FolderRow>& info) {
        return caseName(
            {std::get<0>(info.param).passiveSide, "Serves_", std::get<1>(info.param).name});
    });

// Many whole files whose folder refuses every move into place (an
// append-only folder: files are made and written in it, none is renamed), on
// the direct route with the sender serving. Canceled while a round tries
// them again, the receive ends at once, however many files wait; not
// canceled, it fails with the folder's reason once the time the folder is
// given ends, whatever the number of files. Either way every file waits
// whole in its temporary file, and the record keeps them all for a later run.
struct RefusedCase
{
    const char* name;
    bool canceled;
};

void PrintTo(const RefusedCase& row, std::ostream* out)
{
    *out << row.name;
}

class RefusingFolderTest : public TransferFixture, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusingFolderTest, ManyWaitingFilesEndAtACancelOrAtTheFoldersTime)
{
    using Velkaro::Delays;
    const bool canceled = GetParam().canceled;
    // Enough that trying each file three times in a row, with a pause after
    // each try, would take several times the time the folder is given.
    constexpr int Files = 200;
    constexpr std::size_t Size = 1024;
    const std::string inbox = work + "/inbox";
    fs::create_directories(inbox);
    const MutableAtEnd mutableAtEnd(inbox);
    if (!setAppendOnly(inbox, true))
        GTEST_SKIP() << "the file system keeps no append-only flag";
    std::vector<std::wstring> sources;
    std::map<std::string, std::string> temporaries;
    for (int i = 0; i < Files; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + ".bin";
        const std::string bytes = patternBytes(Size, static_cast<unsigned>(i));
        makeFile(work + "/out/" + name, bytes, SenderTime);
        sources.push_back(Velkaro::fromUtf8(work + "/out/" + name));
        temporaries[name + ".parcelora"] = bytes;
    }
    Json::Value policy(Json::objectValue);
    policy["passive_side"] = "sender";
    setPolicy(policy);
    auto sender = makeSender(sources);
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    const std::wstring key = sending.key();

    LogLines log;
    auto receiver = makeReceiver(key, inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(receiving.waitFor(TransferTask::TRANSFERRING_PAUSE));
    const auto firstRefused = std::chrono::steady_clock::now();
    // Milliseconds since then.
    const auto since = [](std::chrono::steady_clock::time_point then) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - then)
            .count();
    };
    const char* const refused = "rename failed";
    if (canceled) {
        // Every file has ended and waits; then a round tries them again.
        ASSERT_TRUE(receiving.waitFor(TransferTask::TRANSFERRING_PAUSE, Files));
        ASSERT_TRUE(log.waitForMore(refused, log.containing(refused).size()));
        const auto canceledAt = std::chrono::steady_clock::now();
        receiver->cancel();
        EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
        EXPECT_LT(since(canceledAt), (100 * Delays::scaled(Delays::RenameRetryPause)).count());
    } else {
        EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR);
        EXPECT_LT(since(firstRefused), (2 * Delays::scaled(Delays::PlaceRetryWindow)).count());
        EXPECT_EQ(sending.finish(), TransferTask::FINISHED_ERROR);
        for (const auto* file : boost::any_cast<std::vector<TransferTask::FileState*>>(
                 receiver->getValue(TransferTask::VALUE_FILE_STATES))) {
            EXPECT_EQ(file->failure.load(), TransferTask::FileState::Failure::NotPlaced);
            EXPECT_EQ(file->placeError.load(), EPERM);
        }
    }

    const auto found = treeContents(inbox);
    EXPECT_TRUE(found == temporaries) << "the folder holds:\n" << describe(found);
    Velkaro::TemporaryRecords records;
    records.setFolder(Velkaro::fromUtf8(stateDir));
    ASSERT_EQ(records.take(key, fs::canonical(inbox).string()),
              Velkaro::TemporaryRecords::Taken::Held);
    std::size_t kept = 0;
    for (const auto& [name, bytes] : temporaries) {
        const Velkaro::TemporaryRecords::Entry* entry = records.find(name);
        if (entry && entry->sameSource(Size, static_cast<int>(SenderTime)) &&
            entry->noted.made.known())
            ++kept;
    }
    EXPECT_EQ(kept, temporaries.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusingFolderTest,
                         ::testing::Values(RefusedCase{"canceled", true},
                                           RefusedCase{"not canceled", false}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return caseName({info.param.name});
                         });

// A folder of two files: a small one is delivered whole while a large one
// still moves, and then one of them changes on the sender's side. A file
// delivered whole stays delivered as it was, whatever becomes of its source;
// one still moving fails, and both sides end the same way.
struct LaterChange
{
    const char* name;
    // The file that changes, and whether its bytes do or only its time.
    const char* file;
    bool contents;
    bool delivered;
};

using LaterRow = std::tuple<Route, LaterChange>;

void PrintTo(const LaterChange& change, std::ostream* out)
{
    *out << change.name;
}

class DeliveredFileTest : public TransferFixture, public ::testing::WithParamInterface<LaterRow>
{
protected:
    // Whether every file of the task is whole and none says why not.
    static bool allWhole(const TransferTask& task)
    {
        const auto files = boost::any_cast<std::vector<TransferTask::FileState*>>(
            task.getValue(TransferTask::VALUE_FILE_STATES));
        return !files.empty() && std::all_of(files.begin(), files.end(), [](const auto* file) {
            return file->isComplete() &&
                   file->failure.load() == TransferTask::FileState::Failure::None;
        });
    }
};

TEST_P(DeliveredFileTest, AFileDeliveredWholeStaysDeliveredAndOneStillMovingFails)
{
    const Route route = std::get<0>(GetParam());
    const LaterChange change = std::get<1>(GetParam());
    const std::string small = "small and delivered first";
    const std::string large = patternBytes(FileSize, 6);
    makeFile(work + "/out/src/a.txt", small, SenderTime);
    makeFile(work + "/out/src/big.bin", large, SenderTime);
    Json::Value policy(Json::objectValue);
    policy["passive_side"] = route.passiveSide;
    setPolicy(policy);

    // a.txt moves while big.bin is held, which the side that asks for the
    // bytes does.
    ByteGate held(FirstPart);
    const Gates holdingBig = {{L"src/big.bin", &held}};
    const bool receiverServes = std::string(route.passiveSide) == "receiver";
    GatedUpload sender({Velkaro::fromUtf8(work + "/out/src")},
                       receiverServes ? holdingBig : Gates());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    const std::string inbox = work + "/inbox";
    GatedDownload receiver(sending.key(), Velkaro::fromUtf8(inbox),
                           receiverServes ? Gates() : holdingBig);
    receiver.setCredential(&receiverCredential);
    receiver.setOption(receiveOption.get());
    TaskProbe receiving(receiver);
    receiving.start();

    // a.txt is whole on both sides and in place; big.bin is in its middle.
    ASSERT_TRUE(held.waitReached());
    ASSERT_TRUE(receiving.waitFor(TransferTask::TRANSFERRING_END_FILE));
    ASSERT_TRUE(sending.waitFor(TransferTask::TRANSFERRING_END_FILE));
    ASSERT_EQ(ParceloraTest::readFile(inbox + "/src/a.txt"), small);
    const std::string changed = work + "/out/src/" + change.file;
    if (change.contents) {
        makeFile(changed, "edited after it was delivered, and longer than before",
                 SenderTime + 100);
    } else {
        struct timespec times[2] = {{SenderTime + 100, 0}, {SenderTime + 100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, changed.c_str(), times, 0), 0);
    }
    held.open();

    const int outcome =
        change.delivered ? TransferTask::FINISHED_SUCCESS : TransferTask::FINISHED_ERROR;
    EXPECT_EQ(sending.finish(), outcome) << ::testing::PrintToString(sending.codes());
    EXPECT_EQ(receiving.finish(), outcome) << ::testing::PrintToString(receiving.codes());
    // What was delivered stays as it was delivered.
    EXPECT_EQ(ParceloraTest::readFile(inbox + "/src/a.txt"), small);
    EXPECT_EQ(modificationTime(inbox + "/src/a.txt"), SenderTime);
    if (change.delivered) {
        // Neither side calls a file changed inside the success.
        EXPECT_TRUE(allWhole(sender));
        EXPECT_TRUE(allWhole(receiver));
        EXPECT_FALSE(sending.posted(UploadTask::ERROR_FILE_CHANGED));
        EXPECT_TRUE(ParceloraTest::readFile(inbox + "/src/big.bin") == large);
    } else {
        const TransferTask::FileState* named = nullptr;
        for (const auto& entry : sending.entries()) {
            if (entry.type == TransferTask::ERROR && entry.code == UploadTask::ERROR_FILE_CHANGED)
                named = static_cast<const TransferTask::FileState*>(entry.param);
        }
        ASSERT_NE(named, nullptr) << ::testing::PrintToString(sending.codes());
        EXPECT_EQ(named->name, L"src/big.bin");
        EXPECT_FALSE(fs::exists(inbox + "/src/big.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    DirectRoutes, DeliveredFileTest,
    ::testing::Combine(
        ::testing::Values(Route{"the sender serves", TransferTask::MODE_DIRECT, "sender"},
                          Route{"the receiver serves", TransferTask::MODE_DIRECT, "receiver"}),
        ::testing::Values(LaterChange{"delivered file edited", "a.txt", true, true},
                          LaterChange{"delivered file touched", "a.txt", false, true},
                          LaterChange{"moving file touched", "big.bin", false, false})),
    [](const ::testing::TestParamInfo<LaterRow>& info) {
        return caseName(
            {std::get<0>(info.param).passiveSide, "Serves_", std::get<1>(info.param).name});
    });

// The same as the person at the terminal sees it: two driver processes.
TEST_F(TransferFixture, ADriverSendOfARewrittenFileFailsWithItsNameOnBothSides)
{
    const std::string source = work + "/out/payload.bin";
    makeFile(source, patternBytes(FileSize, 3), SenderTime);
    Json::Value hold(Json::objectValue);
    hold["after_bytes"] = Json::UInt64(FirstPart);
    service->control("POST", "relay/hold", hold);

    const ChildProcess::Env env = {
        {"PARCELORA_TIME_DIVISOR", "10"},
        {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
    ChildProcess sender(
        driverProgram(),
        driverArgs(service->apiUrl(), work + "/sender-data", {"send", "--mode", "upload", source}),
        env);
    auto keyLine =
        sender.waitForLine([](const std::string& line) { return line.rfind("KEY ", 0) == 0; });
    ASSERT_TRUE(keyLine) << sender.stderrText();
    const std::string key = keyLine->substr(4);
    ASSERT_TRUE(service->waitForTransfers([&](const Json::Value& all) {
        const Json::Value& files = all["keys"][key]["channels"]["primary"]["files"];
        return files.isArray() && files.size() == 1 && files[0]["held"].asUInt64() >= FirstPart;
    })) << sender.stderrText();
    changeSource(Change::InPlace, source, patternBytes(FileSize, 4), SenderTime + 100);
    service->control("POST", "relay/release");

    EXPECT_EQ(sender.waitForExit(), 1) << sender.stderrText();
    EXPECT_THAT(sender.stderrText(), HasSubstr("failed: payload.bin: changed while it was sent"));
    EXPECT_THAT(sender.stdoutText(), Not(HasSubstr("sent ")));

    const std::string inbox = work + "/inbox";
    auto received = ChildProcess::run(
        driverProgram(),
        driverArgs(service->apiUrl(), work + "/receiver-data", {"receive", key, "--dir", inbox}),
        env);
    EXPECT_NE(received.exitCode, 0) << received.err;
    EXPECT_THAT(received.out, Not(HasSubstr("received")));
    EXPECT_FALSE(fs::exists(inbox + "/payload.bin"));
}

// A direct send whose source an editor saved smaller on the way: the sender
// says the file changed where it would say how far its bytes went. Another
// file keeps the round open meanwhile, so the sender's next exchange cannot
// have found the change before the words are made.
TEST_F(TransferFixture, ADriverSendOfAFileSavedSmallerSaysItChangedNotWhereItStopped)
{
    const std::string source = work + "/out/payload.bin";
    const std::string original = patternBytes(FileSize, 3);
    makeFile(source, original, SenderTime);
    const std::string other = work + "/out/other.bin";
    makeFile(other, patternBytes(FileSize, 4), SenderTime);
    // The sender gives up bytes that do not move after its own time, not a
    // tenth of it: the held file keeps the round open only until then, and
    // a busy machine can hold the moving file up for over a second.
    const ChildProcess::Env env = {
        {"PARCELORA_TIME_DIVISOR", "1"},
        {"PARCELORA_HTTP_PORTS", std::to_string(TestEnvironment::freeLoopbackPort())}};
    ChildProcess sender(driverProgram(),
                        driverArgs(service->apiUrl(), work + "/sender-data",
                                   {"send", "--mode", "direct", source, other}),
                        env);
    auto keyLine =
        sender.waitForLine([](const std::string& line) { return line.rfind("KEY ", 0) == 0; });
    ASSERT_TRUE(keyLine) << sender.stderrText();

    ByteGate changing(FirstPart);
    ByteGate held(FirstPart);
    GatedDownload receiver(Velkaro::fromUtf8(keyLine->substr(4)),
                           Velkaro::fromUtf8(work + "/inbox"),
                           {{L"payload.bin", &changing}, {L"other.bin", &held}});
    receiver.setCredential(&receiverCredential);
    receiver.setOption(receiveOption.get());
    TaskProbe receiving(receiver);
    receiving.start();
    ASSERT_TRUE(changing.waitReached());
    ASSERT_TRUE(held.waitReached());
    changeSource(Change::EditorSave, source, changedVersion(Change::EditorSave, original),
                 SenderTime + 100);
    changing.open();
    // The words that end payload.bin, or the sender's end, after which
    // none can follow. A busy machine may stall the bytes on the way and
    // resume them, so a line on how far they went is no end.
    const bool ended = ParceloraTest::waitUntil([&] {
        const std::vector<std::string> lines = linesAbout(sender.stderrText(), "payload.bin");
        return (!lines.empty() && !saysHowFar(lines.back())) ||
               sender.waitForExit(std::chrono::milliseconds(0)).has_value();
    });
    held.open();

    ASSERT_TRUE(ended) << sender.stderrText();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_EQ(sender.waitForExit(), 1) << sender.stderrText();
    // The file's last line is its end: a stop on the way that it resumed
    // from is no fault. The other file rightly stops where the round ended.
    const std::string told = sender.stderrText();
    const std::vector<std::string> lines = linesAbout(told, "payload.bin");
    ASSERT_FALSE(lines.empty()) << told;
    EXPECT_EQ(lines.back(), "payload.bin: changed on the sender's side while it was sent") << told;
    EXPECT_THAT(told, HasSubstr("failed: payload.bin: changed while it was sent\n"));
}
