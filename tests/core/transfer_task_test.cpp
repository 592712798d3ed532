// Sending and receiving by key between two tasks of this process, through the
// service double's key API and transfer server: every route, folder trees,
// conflicts, wrong and expired keys, cancels and hostile answers.
#include "transfer_Fixture.h"

#include "FixedReplyServer.h"
#include "WaitUntil.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/ReceiveNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

using namespace TransferTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Velkaro::DownloadTask;
using Velkaro::TransferTask;
using Velkaro::UploadTask;

namespace fs = std::filesystem;

namespace {

constexpr long SenderTime = 1500000000;

struct Route
{
    const char* name;
    int mode;
    const char* route;
    const char* passiveSide;
    bool parallel;
};

void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

constexpr const char* SendPath = "/transfer/ts1/send";

// Waits until the double has seen the sender's first exchange (on the direct
// channel when asked).
bool waitForSenderExchange(ParceloraTest::TestService& service, bool directChannel)
{
    return ParceloraTest::waitUntil([&] {
        for (const Json::Value& request : service.requests(SendPath)) {
            if (!directChannel ||
                request["body"].asString().find("\"mode\":\"direct\"") != std::string::npos)
                return true;
        }
        return false;
    });
}

class TransferRoutes : public TransferFixture, public ::testing::WithParamInterface<Route>
{
};

// Answers path with these bodies, one per request, and the last one again
// after that.
void scriptBodies(ParceloraTest::TestService& service, const std::string& path,
                  const std::vector<Json::Value>& bodies, const std::string& method = "POST")
{
    Json::Value answers(Json::arrayValue);
    for (const Json::Value& body : bodies) {
        Json::Value answer(Json::objectValue);
        answer["body"] = body;
        answers.append(answer);
    }
    service.script(path, answers, method, true);
}

// A key the double's transfer server knows nothing of: its search answer
// names the scripted transfer server "/evil/", whose "recv" answers
// "query", "transfer" and "complete" with these files.
void scriptReceivedKey(ParceloraTest::TestService& service, const std::string& key,
                       const Json::Value& files, bool parallel = false,
                       const Json::Value& lastFiles = Json::Value())
{
    Json::Value search(Json::objectValue);
    search["key"] = key;
    search["server"] = service.baseUrl() + "/evil/";
    search["mode"] = "direct";
    scriptBodies(service, "/api/v1/key/search/" + key, {search});

    std::vector<Json::Value> exchanges;
    for (const char* state : {"query", "transfer", "complete"}) {
        Json::Value body(Json::objectValue);
        body["state"] = state;
        body["parallel_transfer"] = parallel;
        body["file"] = std::string(state) == "complete" && !lastFiles.isNull() ? lastFiles : files;
        exchanges.push_back(body);
    }
    scriptBodies(service, "/evil/recv", exchanges);
}

// An entry of a transfer server's file list, fetched from url.
Json::Value remoteFile(const std::string& name, std::uint64_t size, const std::string& url)
{
    Json::Value file(Json::objectValue);
    file["name"] = name;
    file["size"] = Json::UInt64(size);
    file["time"] = 0;
    file["sent"] = 0;
    file["url"] = url;
    return file;
}

// Serves bytes at "/data/<index>" of the double; returns the URL the
// transfer server hands out for it.
std::string serveData(ParceloraTest::TestService& service, std::size_t index,
                      const std::string& bytes)
{
    Json::Value answers(Json::arrayValue);
    Json::Value answer(Json::objectValue);
    answer["raw_body"] = bytes;
    answers.append(answer);
    service.script("/data/" + std::to_string(index), answers, "GET", true);
    return "http://{SERVER_IP}/data/" + std::to_string(index);
}

// A sender's reader that notes which bytes the receiver asked for.
class ServedBytes
{
public:
    explicit ServedBytes(std::string bytes) : m_bytes(std::move(bytes)) {}

    Velkaro::Reader reader()
    {
        return [this](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
            if (offset >= m_bytes.size())
                return 0;
            const std::size_t n = std::min<std::size_t>(length, m_bytes.size() - offset);
            m_bytes.copy(buffer, n, offset);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lowest = std::min<std::uint64_t>(m_lowest, offset);
            m_served += n;
            return static_cast<int>(n);
        };
    }
    std::uint64_t lowest() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lowest;
    }
    std::uint64_t served() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_served;
    }

private:
    const std::string m_bytes;
    mutable std::mutex m_mutex;
    std::uint64_t m_lowest = UINT64_MAX;
    std::uint64_t m_served = 0;
};

// A download whose worker, about to ask for the file named, waits until the
// test lets it go on.
class HeldBeforeFile : public DownloadTask
{
public:
    HeldBeforeFile(const std::wstring& key, const std::wstring& folder, std::wstring name)
        : DownloadTask(key, folder), m_name(std::move(name))
    {
    }
    ~HeldBeforeFile() override
    {
        letGo();
        stopAndJoin();
    }

    bool waitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, ParceloraTest::TestDelays::Deadline,
                                  [this] { return m_held; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

protected:
    bool transferFile(Velkaro::Transfer& transport, const std::string& url, FileState& file,
                      std::uint64_t offset) override
    {
        if (file.name == m_name) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
        return DownloadTask::transferFile(transport, url, file, offset);
    }

private:
    const std::wstring m_name;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

} // namespace

class TransferTaskTest : public TransferFixture
{
protected:
    // After a canceled receive: what arrived of big.bin (at least atLeast
    // bytes, ahead of the other files) stays. The key is offered again with
    // these streams (big.bin first) and received into the same folder: the
    // receiver reports what it holds, only the rest is served, and big.bin
    // ends whole.
    void resumesWhereItStopped(const std::wstring& key, std::vector<UploadTask::Stream> streams,
                               const std::string& bytes, const std::string& inbox,
                               std::uint64_t atLeast, std::map<std::string, std::string> others)
    {
        std::map<std::string, std::string> held = treeContents(inbox);
        const std::string part = held["big.bin.parcelora"];
        held.erase("big.bin.parcelora");
        EXPECT_EQ(held, others);
        ASSERT_GE(part.size(), atLeast);
        ASSERT_LT(part.size(), bytes.size());
        ASSERT_TRUE(part == bytes.substr(0, part.size()));

        ServedBytes served(bytes);
        streams[0].reader = served.reader();
        UploadTask sender({}, streams, TransferTask::MODE_DIRECT, key);
        sender.setCredential(&senderCredential);
        sender.setOption(sendOption.get());
        TaskProbe sending(sender);
        sending.start();
        ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
        ASSERT_EQ(sending.key(), key);
        auto receiver = makeReceiver(key, inbox);
        TaskProbe receiving(*receiver);
        receiving.start();
        EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
            << ::testing::PrintToString(receiving.codes());
        EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
            << ::testing::PrintToString(sending.codes());

        EXPECT_EQ(served.lowest(), part.size());
        EXPECT_EQ(served.served(), bytes.size() - part.size());
        others["big.bin"] = bytes;
        const auto found = treeContents(inbox);
        EXPECT_TRUE(found == others) << "the folder holds:\n" << describe(found);
        bool reported = false;
        for (const Json::Value& request : service->requests("/transfer/ts1/recv")) {
            Json::Value body;
            if (Json::Reader().parse(request["body"].asString(), body) && body["file"].isArray() &&
                body["file"][0]["name"] == "big.bin" &&
                body["file"][0]["size"].asUInt64() == part.size())
                reported = true;
        }
        EXPECT_TRUE(reported);
    }
};

TEST_P(TransferRoutes, FolderTreeArrivesWholeWithItsTimes)
{
    const Route& route = GetParam();
    Json::Value policy(Json::objectValue);
    policy["route"] = route.route;
    policy["passive_side"] = route.passiveSide;
    policy["parallel"] = route.parallel;
    setPolicy(policy);

    const std::string out = work + "/out";
    makeFile(out + "/Album/a.txt", "alpha\n", SenderTime);
    makeFile(out + "/Album/sub/b.bin", patternBytes(300 * 1024 + 7, 1), SenderTime + 1);
    makeFile(out + "/Album/Gr\xC3\xBC\xC3\x9F"
                   "e/\xE6\x97\xA5\xE6\x9C\xAC.txt",
             "konnichiwa", SenderTime + 2);
    fs::create_directories(out + "/Album/empty");
    makeFile(out + "/note.md", patternBytes(70000, 2), SenderTime + 3);

    const bool hybrid = route.mode == TransferTask::MODE_HYBRID;
    if (hybrid) {
        // A hybrid send takes the direct route only when the receiver comes
        // before the relay upload is whole and its grace is over; a slow
        // receiver rightly gets the relay. So that the direct route is what
        // this case shows, the sender's first exchange on either channel is
        // held until the receiver waits on the direct one, and the exchange
        // after them until a file came the direct way.
        Json::Value holds(Json::arrayValue);
        for (int i = 0; i < 3; ++i) {
            Json::Value step(Json::objectValue);
            step["hold"] = true;
            step["pass"] = true;
            holds.append(step);
        }
        service->script(SendPath, holds, "POST");
    }

    auto sender = makeSender(
        {Velkaro::fromUtf8(out + "/Album"), Velkaro::fromUtf8(out + "/note.md")}, route.mode);
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    const std::wstring key = sending.key();
    ASSERT_EQ(key.size(), 6u);
    // The receiver comes once the sender waits on the channel it will use,
    // as a person typing the key would.
    ASSERT_TRUE(waitForSenderExchange(*service, hybrid));

    const std::string inbox = work + "/inbox";
    auto receiver = makeReceiver(key, inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    if (hybrid) {
        ASSERT_TRUE(service->waitForTransfers([&](const Json::Value& all) {
            const Json::Value& receivers =
                all["keys"][Velkaro::toUtf8(key)]["channels"]["direct"]["receivers"];
            for (const Json::Value& side : receivers) {
                if (side["state"] == "transfer")
                    return true;
            }
            return false;
        }));
        EXPECT_EQ(service->releaseHeld(SendPath, 2), 2);
        // A file in place came the direct way: the sender's direct route has
        // its transport, and the relay can no longer win the race.
        ASSERT_TRUE(ParceloraTest::waitUntil([&] { return fs::exists(inbox + "/note.md"); }))
            << ::testing::PrintToString(receiving.codes());
        EXPECT_EQ(service->releaseHeld(SendPath, 1), 1);
    }

    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(sending.codes());

    // An empty folder below the selected one is left as it is and not sent.
    EXPECT_TRUE(fs::is_empty(out + "/Album/empty"));
    EXPECT_FALSE(fs::exists(inbox + "/Album/empty"));
    auto expected = treeContents(out);
    EXPECT_EQ(treeContents(inbox), expected);
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
    EXPECT_EQ(modificationTime(inbox + "/Album/sub/b.bin"), SenderTime + 1);
    EXPECT_EQ(modificationTime(inbox + "/note.md"), SenderTime + 3);
    EXPECT_TRUE(receiving.posted(TransferTask::TRANSFERRING_END_FILE));
    EXPECT_TRUE(sending.posted(TransferTask::PREPARING_UPDATED_FILE_LIST));

    // The bytes went the way the double was told.
    const Json::Value channels =
        service->control("GET", "transfers")["keys"][Velkaro::toUtf8(key)]["channels"];
    const Json::Value& used =
        route.mode == TransferTask::MODE_HYBRID ? channels["direct"] : channels["primary"];
    EXPECT_EQ(used["route"].asString(),
              route.mode == TransferTask::MODE_UPLOAD ? std::string("relay") : route.route)
        << channels.toStyledString();
    EXPECT_EQ(used["phase"].asString(), "complete") << channels.toStyledString();
    ASSERT_EQ(used["receivers"].size(), 1u);
    // Both sides moved the files in parallel parts when they were allowed to.
    EXPECT_EQ(used["sender"]["parallel_transfer"].asBool(), route.parallel)
        << channels.toStyledString();
    for (const Json::Value& receiverSide : used["receivers"])
        EXPECT_EQ(receiverSide["parallel_transfer"].asBool(), route.parallel)
            << channels.toStyledString();
}

INSTANTIATE_TEST_SUITE_P(
    Routes, TransferRoutes,
    ::testing::Values(
        Route{"DirectSenderPassiveParallel", TransferTask::MODE_DIRECT, "direct", "sender", true},
        Route{"DirectSenderPassiveSingle", TransferTask::MODE_DIRECT, "direct", "sender", false},
        Route{"DirectReceiverPassiveParallel", TransferTask::MODE_DIRECT, "direct", "receiver",
              true},
        Route{"DirectReceiverPassiveSingle", TransferTask::MODE_DIRECT, "direct", "receiver",
              false},
        Route{"RelayParallel", TransferTask::MODE_DIRECT, "relay", "sender", true},
        Route{"RelaySingle", TransferTask::MODE_DIRECT, "relay", "sender", false},
        Route{"UploadKey", TransferTask::MODE_UPLOAD, "direct", "sender", true},
        Route{"Hybrid", TransferTask::MODE_HYBRID, "direct", "sender", true}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// Many small files in wide parallel parts end at the same moment on
// different threads; every one of them must be put in place.
TEST_F(TransferTaskTest, ManyFilesEndingAtOnceAreAllPlaced)
{
    Json::Value policy(Json::objectValue);
    policy["parallel_number"] = 16;
    setPolicy(policy);
    const std::string out = work + "/out";
    for (int i = 0; i < 600; ++i)
        makeFile(out + "/Many/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin",
                 patternBytes(static_cast<std::size_t>(i % 5), static_cast<unsigned>(i)),
                 SenderTime);

    auto sender = makeSender({Velkaro::fromUtf8(out + "/Many")}, TransferTask::MODE_DIRECT);
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    ASSERT_TRUE(waitForSenderExchange(*service, false));
    const std::string inbox = work + "/inbox";
    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();

    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(treeContents(inbox), treeContents(out));
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
}

TEST_F(TransferTaskTest, ConflictingNamesAreNumberedAndIdenticalFilesKept)
{
    const std::string out = work + "/out";
    const std::string inbox = work + "/inbox";
    makeFile(out + "/report.pdf", "the new report");
    makeFile(out + "/same.txt", "same bytes", SenderTime);
    makeFile(inbox + "/report.pdf", "old");
    makeFile(inbox + "/same.txt", "SAME BYTES", SenderTime);

    auto sender =
        makeSender({Velkaro::fromUtf8(out + "/report.pdf"), Velkaro::fromUtf8(out + "/same.txt")});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS);

    // An existing file with the sender's size and time is taken as
    // received: its bytes stay.
    EXPECT_EQ(treeContents(inbox), (std::map<std::string, std::string>{
                                       {"report.pdf", "old"},
                                       {"report(1).pdf", "the new report"},
                                       {"same.txt", "SAME BYTES"},
                                   }));
    const auto states = boost::any_cast<std::vector<TransferTask::FileState*>>(
        receiver->getValue(TransferTask::VALUE_FILE_STATES));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->path, Velkaro::fromUtf8(inbox + "/report(1).pdf"));
    EXPECT_TRUE(states[1]->ended);
}

TEST_F(TransferTaskTest, UnknownAndExpiredKeysEndWithNoExistKey)
{
    auto unknown = makeReceiver(L"000000", work + "/inbox");
    TaskProbe probe(*unknown);
    probe.start();
    EXPECT_EQ(probe.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(probe.posted(DownloadTask::ERROR_NO_EXIST_KEY));

    makeFile(work + "/out/a.txt", "a");
    auto sender = makeSender({Velkaro::fromUtf8(work + "/out/a.txt")});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_REQUEST_MODE));
    Json::Value which(Json::objectValue);
    which["key"] = Velkaro::toUtf8(sending.key());
    service->control("POST", "keys/expire", which);

    auto late = makeReceiver(sending.key(), work + "/inbox");
    TaskProbe receiving(*late);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(receiving.posted(DownloadTask::ERROR_NO_EXIST_KEY));
    // The sender waited for a receiver that never came.
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(sending.posted(UploadTask::ERROR_NO_REQUEST));
    EXPECT_THAT(treeEntries(work + "/inbox"), IsEmpty());
}

TEST_F(TransferTaskTest, ReceiverCancelMidFileKeepsWhatArrivedAndTheIdenticalFileWhereItIs)
{
    const std::string inbox = work + "/inbox";
    makeFile(inbox + "/keep.txt", "mine", SenderTime);
    GatedSource source(patternBytes(400000, 3), 100000);
    // One file after the other: keep.txt has not started while big.bin is
    // held in its middle.
    std::vector<UploadTask::Stream> streams(2);
    streams[0].name = L"big.bin";
    streams[0].size = source.bytes().size();
    streams[0].time = SenderTime;
    streams[0].reader = source.reader();
    streams[1].name = L"keep.txt";
    streams[1].size = 4;
    streams[1].time = SenderTime;
    streams[1].reader = [](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
        const std::string bytes = "mine";
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - offset);
        bytes.copy(buffer, n, offset);
        return static_cast<int>(n);
    };
    setPolicy([] {
        Json::Value policy(Json::objectValue);
        policy["parallel"] = false;
        return policy;
    }());

    UploadTask sender({}, streams, TransferTask::MODE_DIRECT, std::wstring());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(waitForFileSize(inbox + "/big.bin.parcelora", 100000));
    // The identical file stays where it is, whatever happens to the receive.
    EXPECT_EQ(ParceloraTest::readFile(inbox + "/keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(inbox + "/keep.txt.parcelora"));
    receiver->cancel();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
    source.open();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_CANCEL);

    // The user's file is as it was; what arrived of the other stays, and
    // the same key again into the same folder moves only the rest.
    EXPECT_EQ(modificationTime(inbox + "/keep.txt"), SenderTime);
    resumesWhereItStopped(sending.key(), streams, source.bytes(), inbox, 100000,
                          {{"keep.txt", "mine"}});
}

TEST_F(TransferTaskTest, SenderCancelMidFileEndsBothSidesAndKeepsWhatArrived)
{
    GatedSource source(patternBytes(400000, 4), 150000);
    std::vector<UploadTask::Stream> streams(1);
    streams[0].name = L"big.bin";
    streams[0].size = source.bytes().size();
    streams[0].reader = source.reader();
    UploadTask sender({}, streams, TransferTask::MODE_DIRECT, std::wstring());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    const std::string inbox = work + "/inbox";
    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(waitForFileSize(inbox + "/big.bin.parcelora", 150000));
    sender.cancel();
    source.open();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_CANCEL);
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);

    // The peer's cancel keeps what arrived, as the user's own does; the
    // sender offers the key again and only the rest moves.
    resumesWhereItStopped(sending.key(), streams, source.bytes(), inbox, 150000, {});
}

// A receive cut off after its first file was put in place, without a word
// to the transfer server (as a kill leaves it), on a file system that keeps
// no birth times, is run again while the sender, who serves the files, still
// waits. Meanwhile the user edited the placed file in place and put its time
// back: its notes no longer prove it the receive's, but its size and time
// are the sender's, as for any file taken as received. The sender saw that
// file end in the first run and serves nothing more of it; the receive does
// not fail for it, and the rest arrives.
TEST_F(TransferTaskTest, AResumeFromAServingSenderHoldsAPlacedFileEditedWithItsTimeKept)
{
    Json::Value policy(Json::objectValue);
    policy["route"] = "direct";
    policy["passive_side"] = "sender";
    policy["parallel"] = false;
    setPolicy(policy);
    struct IdentitiesAsRead
    {
        ~IdentitiesAsRead() { Velkaro::ReceiveFolder::setIdentityView({}); }
    } asRead;
    Velkaro::ReceiveFolder::setIdentityView(
        [](Velkaro::FileIdentity& identity) { identity.birthNs = 0; });

    const std::string first = patternBytes(300000, 61);
    const std::string second = patternBytes(1 << 20, 62);
    const std::string out = work + "/out";
    makeFile(out + "/a.txt", first, SenderTime);
    makeFile(out + "/b.bin", second, SenderTime);
    auto sender =
        makeSender({Velkaro::fromUtf8(out + "/a.txt"), Velkaro::fromUtf8(out + "/b.bin")});
    TaskProbe sending(*sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));

    const std::string inbox = work + "/inbox";
    {
        HeldBeforeFile receiver(sending.key(), Velkaro::fromUtf8(inbox), L"b.bin");
        receiver.setCredential(&receiverCredential);
        receiver.setOption(receiveOption.get());
        TaskProbe receiving(receiver);
        receiving.start();
        ASSERT_TRUE(receiver.waitHeld());
        ASSERT_EQ(ParceloraTest::readFile(inbox + "/a.txt"), first);
        Json::Value dropped(Json::arrayValue);
        dropped.append(Json::Value(Json::objectValue))["drop"] = true;
        service->script("/transfer/ts1/recv", dropped, "POST");
        receiver.cancel();
        receiver.letGo();
        receiving.finish();
    }
    std::string edited = first;
    edited.replace(1000, 6, "edited");
    {
        // Written over in place, not replaced: the file keeps its number.
        std::fstream file(inbox + "/a.txt", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1000);
        file.write("edited", 6);
    }
    const struct timespec times[2] = {{SenderTime, 0}, {SenderTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (inbox + "/a.txt").c_str(), times, 0), 0);

    auto receiver = makeReceiver(sending.key(), inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(sending.codes());
    const auto found = treeContents(inbox);
    const std::map<std::string, std::string> held = {{"a.txt", edited}, {"b.bin", second}};
    EXPECT_TRUE(found == held) << "the folder holds:\n" << describe(found);
    // Both sides stayed on the direct route.
    const Json::Value channels =
        service->control("GET", "transfers")["keys"][Velkaro::toUtf8(sending.key())]["channels"];
    EXPECT_EQ(channels["primary"]["route"].asString(), "direct") << channels.toStyledString();
}

TEST_F(TransferTaskTest, ACancelBeforeAnyByteMovedStaysACancelWhateverTheServerAnswers)
{
    // The opening exchange is held; the cancel that follows is answered
    // "complete", which cannot mean that this run moved anything.
    makeFile(work + "/out/a.txt", "a");
    Json::Value files(Json::arrayValue);
    files.append(remoteFile("a.txt", 1, serveData(*service, 0, "a")));
    scriptReceivedKey(*service, "434343", files);
    const struct
    {
        const char* name;
        const char* statePath;
        std::function<std::unique_ptr<TransferTask>()> make;
    } sides[] = {
        {"sending", SendPath, [&] { return makeSender({Velkaro::fromUtf8(work + "/out/a.txt")}); }},
        {"receiving", "/evil/recv", [&] { return makeReceiver(L"434343", work + "/inbox"); }},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.name);
        Json::Value held(Json::objectValue);
        held["hold"] = true;
        Json::Value complete(Json::objectValue);
        complete["state"] = "complete";
        complete["file"] = files;
        Json::Value completeAnswer(Json::objectValue);
        completeAnswer["body"] = complete;
        Json::Value answers(Json::arrayValue);
        answers.append(held);
        answers.append(completeAnswer);
        service->script(side.statePath, answers, "POST", true);

        std::unique_ptr<TransferTask> task = side.make();
        TaskProbe probe(*task);
        probe.start();
        ASSERT_TRUE(service->waitForRequests(side.statePath, 1));
        task->cancel();
        EXPECT_EQ(probe.finish(), TransferTask::FINISHED_CANCEL)
            << ::testing::PrintToString(probe.codes());
        const Json::Value requests = service->requests(side.statePath);
        ASSERT_EQ(requests.size(), 2u);
        Json::Value last;
        ASSERT_TRUE(Json::Reader().parse(requests[1]["body"].asString(), last));
        EXPECT_EQ(last["state"], "cancel");
        EXPECT_FALSE(fs::exists(work + "/inbox/a.txt"));
        service->releaseHeld(side.statePath);
    }
}

TEST_F(TransferTaskTest, HostileNamesStayInsideTheDownloadFolder)
{
    const std::vector<std::string> names = {"../escape.txt",
                                            "/abs/path.txt",
                                            "dup.txt",
                                            "dup.txt",
                                            "..\\..\\back.txt",
                                            "a/../../up.txt",
                                            "",
                                            "sub/./../../../x.txt",
                                            std::string("nul\0cut.txt", 11)};
    Json::Value files(Json::arrayValue);
    for (std::size_t i = 0; i < names.size(); ++i)
        files.append(remoteFile(names[i], 6, serveData(*service, i, "file-" + std::to_string(i))));
    scriptReceivedKey(*service, "424242", files);

    const std::string inbox = work + "/deep/inbox";
    auto receiver = makeReceiver(L"424242", inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());

    EXPECT_THAT(treeEntries(work + "/deep"), ::testing::Each(::testing::StartsWith("inbox")));
    EXPECT_THAT(treeEntries(work), ::testing::Each(::testing::StartsWith("deep")));
    EXPECT_EQ(treeContents(inbox), (std::map<std::string, std::string>{
                                       {"escape.txt", "file-0"},
                                       {"abs/path.txt", "file-1"},
                                       {"dup.txt", "file-2"},
                                       {"dup(1).txt", "file-3"},
                                       {".._.._back.txt", "file-4"},
                                       {"a/up.txt", "file-5"},
                                       {"unnamed", "file-6"},
                                       {"sub/x.txt", "file-7"},
                                       {std::string("nul_cut.txt"), "file-8"},
                                   }));
}

TEST(TransferNames, SafeRelativeNameNeutralisesEveryEscape)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"Photos/2017/a.jpg", L"Photos/2017/a.jpg"},
        {L"/etc/passwd", L"etc/passwd"},
        {L"../../x", L"x"},
        {L"a/./b//c", L"a/b/c"},
        {L"..\\..\\y", L".._.._y"},
        {L"..", L"unnamed"},
        {L"", L"unnamed"},
        {std::wstring(L"a\0b", 3), L"a_b"},
        {L"\u65e5\u672c/\u00fc.txt", L"\u65e5\u672c/\u00fc.txt"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Velkaro::ReceiveNames::safeRelativeName(name), expected) << Velkaro::toUtf8(name);

    // A part longer than the file system takes keeps its extension.
    const std::wstring longName(300, L'\u00e9');
    const std::wstring fitted = Velkaro::ReceiveNames::safeRelativeName(longName + L".txt");
    EXPECT_LE(Velkaro::toUtf8(fitted).size(), 255u);
    EXPECT_EQ(fitted.substr(fitted.size() - 4), L".txt");
}

TEST(TransferNames, RoundToLeadingDigit)
{
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, 0}, {5, 5}, {96, 100}, {1499, 1000}, {1500, 2000}, {14999, 10000}, {15000, 20000}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(TransferTask::roundToLeadingDigit(value), rounded) << value;
}

TEST_F(TransferTaskTest, SendSideNamesThumbnailAndMissingFiles)
{
    makeFile(work + "/one/Photos/x.jpg", "first");
    makeFile(work + "/two/Photos/x.jpg", "second");
    fs::create_directories(work + "/Blank");
    const UploadTask::Bytes thumbnail = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};

    UploadTask sender({Velkaro::fromUtf8(work + "/one/Photos"),
                       Velkaro::fromUtf8(work + "/two/Photos"), Velkaro::fromUtf8(work + "/Blank")},
                      TransferTask::MODE_DIRECT, thumbnail, std::wstring());
    sender.setCredential(&senderCredential);
    sender.setOption(sendOption.get());
    TaskProbe sending(sender);
    sending.start();
    ASSERT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
    // The thumbnail goes to the address the key's answer named, beside the
    // transfer (a cancel would end it too).
    const std::string key = Velkaro::toUtf8(sending.key());
    EXPECT_TRUE(service->waitForTransfers([&](const Json::Value& transfers) {
        return transfers["keys"][key]["thumbnail_bytes"].asUInt() == thumbnail.size();
    }));
    sender.cancel();
    EXPECT_EQ(sending.finish(), TransferTask::FINISHED_CANCEL);

    std::vector<std::wstring> names;
    for (const TransferTask::FileState* file :
         boost::any_cast<std::vector<TransferTask::FileState*>>(
             sender.getValue(TransferTask::VALUE_FILE_STATES)))
        names.push_back(file->name);
    EXPECT_THAT(names, ElementsAre(L"Photos/x.jpg", L"Photos/x-1.jpg", L"Blank/.empty"));
    EXPECT_TRUE(fs::exists(work + "/Blank/.empty"));

    auto missing = makeSender({Velkaro::fromUtf8(work + "/not-there.txt")});
    TaskProbe failing(*missing);
    failing.start();
    EXPECT_EQ(failing.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(failing.posted(UploadTask::ERROR_NO_EXIST_FILE));
    EXPECT_FALSE(failing.posted(TransferTask::PREPARING_REQUEST_KEY));
}

TEST_F(TransferTaskTest, LinkSharingKeyIsHandedBack)
{
    Json::Value search(Json::objectValue);
    search["is_link_sharing"] = true;
    search["terms_url"] = "http://127.0.0.1:1/terms";
    Json::Value answers(Json::arrayValue);
    Json::Value answer(Json::objectValue);
    answer["body"] = search;
    answers.append(answer);
    service->script("/api/v1/key/search/777777", answers);

    auto receiver = makeReceiver(L"777777", work + "/inbox");
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_ERROR);
    EXPECT_TRUE(receiving.posted(DownloadTask::ERROR_LINK_SHARING_KEY));
    EXPECT_EQ(boost::any_cast<std::string>(receiver->getValue(DownloadTask::VALUE_TERMS_URL)),
              "http://127.0.0.1:1/terms");
}

namespace {

// A download that lets a test step in before each file's end work.
class EndHookedDownload : public DownloadTask
{
public:
    using DownloadTask::DownloadTask;
    ~EndHookedDownload() override { stopAndJoin(); }

    std::function<void(const FileState&)> beforeEnd;

protected:
    void onFileEnd(FileState& file) override
    {
        if (beforeEnd)
            beforeEnd(file);
        DownloadTask::onFileEnd(file);
    }
};

// Takes the overrides of file permissions out of this thread's effective
// capabilities while it lives, so that a test run as root meets an unreadable
// folder too. Threads started meanwhile keep the reduced set for good.
class WithoutFileOverrides
{
public:
    WithoutFileOverrides()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~WithoutFileOverrides() { ::syscall(SYS_capset, &m_header, m_saved); }

    WithoutFileOverrides(const WithoutFileOverrides&) = delete;
    WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
};

} // namespace

TEST_F(TransferTaskTest, TheFileListEventHandsOutTheListAsItWas)
{
    Json::Value files(Json::arrayValue);
    files.append(remoteFile("a.txt", 6, serveData(*service, 0, "file-a")));
    files.append(remoteFile("b.txt", 6, serveData(*service, 1, "file-b")));
    // The last answer describes fewer files: the live list shrinks after the
    // event was handed out.
    Json::Value fewer(Json::arrayValue);
    fewer.append(files[0]);
    scriptReceivedKey(*service, "434343", files, false, fewer);

    auto receiver = makeReceiver(L"434343", work + "/inbox");
    TaskProbe receiving(*receiver);
    const void* handedOut = nullptr;
    const auto record = receiver->listener;
    receiver->listener = [&handedOut, record](int type, int code, const void* param) {
        if (code == TransferTask::PREPARING_UPDATED_FILE_LIST)
            handedOut = param;
        record(type, code, param);
    };
    receiving.start();
    ASSERT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());

    ASSERT_NE(handedOut, nullptr);
    const auto& list = *static_cast<const std::vector<TransferTask::FileState*>*>(handedOut);
    std::vector<std::wstring> names;
    for (const TransferTask::FileState* file : list)
        names.push_back(file->name);
    EXPECT_THAT(names, ElementsAre(L"a.txt", L"b.txt"));
    EXPECT_EQ(boost::any_cast<std::vector<TransferTask::FileState*>>(
                  receiver->getValue(TransferTask::VALUE_FILE_STATES))
                  .size(),
              1u);
}

TEST_F(TransferTaskTest, NumberedNamesFitTheFileSystem)
{
    // Names already in the folder; each arriving file of the same name gets
    // a numbered one. The limit is the file system's, per name: 255 bytes.
    const std::vector<std::string> taken = {
        // The extension is most of the name: the number leaves no room.
        "a." + std::string(253, 'x'),
        // Two-byte characters in the stem.
        [] {
            std::string stem;
            for (int i = 0; i < 100; ++i)
                stem += "\xC3\xA9";
            return stem + "." + std::string(54, 'y');
        }(),
        // The folder part has a limit of its own.
        std::string(200, 'd') + "/" + std::string(251, 'z') + ".txt",
        // No extension at all.
        std::string(255, 'n'),
    };
    const std::string inbox = work + "/inbox";
    Json::Value files(Json::arrayValue);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        makeFile(inbox + "/" + taken[i], "old");
        files.append(remoteFile(taken[i], 6, serveData(*service, i, "file-" + std::to_string(i))));
    }
    scriptReceivedKey(*service, "454545", files);

    auto receiver = makeReceiver(L"454545", inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());

    const auto states = boost::any_cast<std::vector<TransferTask::FileState*>>(
        receiver->getValue(TransferTask::VALUE_FILE_STATES));
    ASSERT_EQ(states.size(), taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::string path = Velkaro::toUtf8(states[i]->path);
        SCOPED_TRACE(path);
        EXPECT_EQ(ParceloraTest::readFile(inbox + "/" + taken[i]), "old");
        EXPECT_NE(path, inbox + "/" + taken[i]);
        EXPECT_LE(fs::path(path).filename().string().size(), 255u);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(inbox + "/" + taken[i]).parent_path());
        EXPECT_EQ(ParceloraTest::readFile(path), "file-" + std::to_string(i));
    }
    EXPECT_THAT(temporaryFiles(inbox), IsEmpty());
}

TEST_F(TransferTaskTest, AFileEndingDoesNotHoldTheOtherFilesEvents)
{
    // b.txt is held by its server until a.txt's end work has begun; its
    // events must get through while that work (a rename that may wait and
    // retry) is still going on.
    ParceloraTest::FixedReplyServer heldB(
        "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nfile-b",
        ParceloraTest::FixedReplyServer::Hold::UntilReleased);
    Json::Value files(Json::arrayValue);
    files.append(remoteFile("a.txt", 6, serveData(*service, 0, "file-a")));
    files.append(remoteFile("b.txt", 6, heldB.url("/b")));
    scriptReceivedKey(*service, "474747", files, true);

    const std::string inbox = work + "/inbox";
    EndHookedDownload receiver(L"474747", Velkaro::fromUtf8(inbox));
    receiver.setCredential(&receiverCredential);
    receiver.setOption(receiveOption.get());
    TaskProbe receiving(receiver);
    std::atomic<bool> otherEnded{false};
    receiver.beforeEnd = [&](const TransferTask::FileState& file) {
        if (file.name != L"a.txt")
            return;
        heldB.release();
        otherEnded = receiving.waitFor(TransferTask::TRANSFERRING_END_FILE, 60s);
    };
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS)
        << ::testing::PrintToString(receiving.codes());
    EXPECT_TRUE(otherEnded.load());
    EXPECT_EQ(treeContents(inbox),
              (std::map<std::string, std::string>{{"a.txt", "file-a"}, {"b.txt", "file-b"}}));
}

TEST_F(TransferTaskTest, AStalledThumbnailStoreHoldsNeitherJoinNorDelete)
{
    // The store takes the picture's request and never answers.
    ParceloraTest::FixedReplyServer store("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                                          ParceloraTest::FixedReplyServer::Hold::UntilReleased);
    Json::Value created(Json::objectValue);
    created["key"] = "494949";
    created["server"] = service->baseUrl() + "/evil/";
    created["expires_time"] = 2000000000;
    created["thumbnail_url"] = store.url("/thumbnail/494949");
    scriptBodies(*service, "/api/v1/key/create", {created});
    Json::Value complete(Json::objectValue);
    complete["state"] = "complete";
    scriptBodies(*service, "/evil/send", {complete});
    makeFile(work + "/out/a.txt", "a");

    const struct
    {
        const char* name;
        // Production delays: the store's stall is not what ends the upload.
        bool deleteTask;
        const char* why;
    } cases[] = {
        {"join waits for a stalled store only so long", false, "too slow"},
        {"deleting the task ends the upload", true, "aborted"},
    };
    int hangUps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Velkaro::Delays::setDivisor(c.deleteTask ? 1 : 10);
        LogLines log;
        auto sender = std::make_unique<UploadTask>(
            std::vector<std::wstring>{Velkaro::fromUtf8(work + "/out/a.txt")},
            TransferTask::MODE_DIRECT, UploadTask::Bytes{0xff, 0xd8, 0xff}, std::wstring());
        sender->setCredential(&senderCredential);
        sender->setOption(sendOption.get());
        auto sending = std::make_unique<TaskProbe>(*sender);
        sending->start();
        ASSERT_TRUE(sending->waitFor(TransferTask::FINISHED_SUCCESS));
        ASSERT_TRUE(store.waitForConnections(++hangUps));

        auto ended = std::async(std::launch::async, [&] {
            if (c.deleteTask) {
                sending.reset();
                sender.reset();
            } else {
                sender->join();
            }
        });
        const bool gaveUp = store.waitForHangUps(hangUps);
        EXPECT_TRUE(gaveUp);
        if (!gaveUp)
            store.release();
        ended.wait();
        const auto failures = log.containing("upload picture failed");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_THAT(failures[0], ::testing::HasSubstr(c.why));
    }
}

TEST_F(TransferTaskTest, AFolderThatCannotBeWalkedLeavesTheOtherChoicesInTheSend)
{
    // The walk of a folder ends at the first error (with what it found so
    // far); the other chosen paths are still collected and sent.
    makeFile(work + "/pick/Album/a.txt", "a");
    makeFile(work + "/pick/Album/locked/secret.txt", "s");
    makeFile(work + "/pick/other.txt", "o");
    const std::string locked = work + "/pick/Album/locked";
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    LogLines log;
    auto sender = makeSender(
        {Velkaro::fromUtf8(work + "/pick/Album"), Velkaro::fromUtf8(work + "/pick/other.txt")});
    TaskProbe sending(*sender);
    {
        WithoutFileOverrides unprivileged;
        sending.start();
    }
    const bool keyed = sending.waitFor(TransferTask::PREPARING_UPDATED_KEY);
    sender->cancel();
    sending.finish();
    ::chmod(locked.c_str(), 0755);
    ASSERT_TRUE(keyed) << ::testing::PrintToString(sending.codes());

    std::vector<std::wstring> names;
    for (const TransferTask::FileState* file :
         boost::any_cast<std::vector<TransferTask::FileState*>>(
             sender->getValue(TransferTask::VALUE_FILE_STATES)))
        names.push_back(file->name);
    EXPECT_THAT(names, ::testing::Contains(L"other.txt"));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(L"Album/locked/secret.txt")));
    EXPECT_FALSE(log.containing("Permission denied").empty());
}
