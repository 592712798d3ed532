// The receiving side against what the download folder holds already: bytes
// left by a download that was cut off (of this file, of another version of
// it, of another key, of a key expired since, held by a receive that runs;
// on a drive mounted again or away for a while, on a file system that keeps
// no birth times), the user's own files and files received before.
// Honest parties only: senders upload to the service double's relay store
// and the receiver fetches from there, so every byte asked for is on record.
#include "transfer_Fixture.h"

#include "TestDelays.h"
#include "WaitUntil.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/StretchHasher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>

using namespace TransferTest;
using Velkaro::TransferTask;
using Velkaro::UploadTask;

namespace fs = std::filesystem;

namespace {

constexpr int SenderTime = 1500000000;
constexpr std::uint64_t Gate = 100000;
// 2100-01-01, past what 32 bits hold.
constexpr std::int64_t FarExpiry = 4102444800;
constexpr const char* RelayPath = "/transfer/ts1/relay/";

// The record of key's receive into folder, in the receiving program's data
// folder stateDir.
std::string recordPath(const std::string& stateDir, const std::wstring& key,
                       const std::string& folder)
{
    return stateDir + "/partial/" +
           Velkaro::md5Hex(Velkaro::toUtf8(key) + '\n' + fs::canonical(folder).string());
}

// Where the stretches that a record notes of a temporary file's bytes end:
// the furthest end of its "s start end checksum name" lines.
std::uint64_t notedUpTo(const std::string& record)
{
    std::uint64_t end = 0;
    for (std::size_t at = record.find("\ns "); at != std::string::npos;
         at = record.find("\ns ", at + 1)) {
        char* next = nullptr;
        std::strtoull(record.c_str() + at + 3, &next, 10);
        end = std::max<std::uint64_t>(end, std::strtoull(next, nullptr, 10));
    }
    return end;
}

UploadTask::Stream stream(const std::wstring& name, std::uint64_t size, int time,
                          Velkaro::Reader reader)
{
    UploadTask::Stream item;
    item.name = name;
    item.size = size;
    item.time = time;
    item.reader = std::move(reader);
    return item;
}

UploadTask::Stream stream(const std::wstring& name, std::string bytes, int time)
{
    const auto held = std::make_shared<const std::string>(std::move(bytes));
    return stream(name, held->size(), time,
                  [held](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
                      if (offset >= held->size())
                          return 0;
                      const std::size_t n = std::min<std::size_t>(length, held->size() - offset);
                      held->copy(buffer, n, offset);
                      return static_cast<int>(n);
                  });
}

class TransferFolderTest : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        // One request per file: what was asked is read off the requests.
        Json::Value policy(Json::objectValue);
        policy["parallel"] = false;
        setPolicy(policy);
    }

    // Uploads the streams by an upload key (a new one, or key again) and
    // returns the key once the relay store holds every byte.
    std::wstring upload(std::vector<UploadTask::Stream> streams, const std::wstring& key = {},
                        DeviceCredential* sender = nullptr)
    {
        UploadTask task({}, std::move(streams), TransferTask::MODE_UPLOAD, key);
        task.setCredential(sender ? sender : &senderCredential);
        task.setOption(sendOption.get());
        TaskProbe sending(task);
        sending.start();
        EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS)
            << ::testing::PrintToString(sending.codes());
        return sending.key();
    }

    int receive(const std::wstring& key, const std::string& inbox)
    {
        auto receiver = makeReceiver(key, inbox);
        TaskProbe receiving(*receiver);
        receiving.start();
        return receiving.finish();
    }

    // Uploads the streams before, then movie.bin, by a new key and receives
    // them into inbox until the first gate bytes of movie.bin arrived, then
    // cancels the receive; the upload then completes. Returns the key. With
    // killedAt, the receive is cut off while the bytes still arrive, once its
    // record notes a stretch of those of movie.bin that ends at or past
    // *killedAt (then where the stretches end), and the record stays as it
    // was then, as a kill leaves it; with *killedAt AtTheGate, once the
    // temporary file holds the gate's bytes (then where the stretches its
    // record notes end). With expires, the receive's key search says the key
    // expires then.
    std::wstring interruptedReceive(const std::string& inbox, const std::string& bytes,
                                    std::vector<UploadTask::Stream> before = {},
                                    std::uint64_t gate = Gate, std::uint64_t* killedAt = nullptr,
                                    std::int64_t expires = 0)
    {
        GatedSource source(bytes, gate);
        before.push_back(stream(L"movie.bin", bytes.size(), SenderTime, source.reader()));
        UploadTask task({}, std::move(before), TransferTask::MODE_UPLOAD, std::wstring());
        task.setCredential(&senderCredential);
        task.setOption(sendOption.get());
        TaskProbe sending(task);
        sending.start();
        EXPECT_TRUE(sending.waitFor(TransferTask::PREPARING_UPDATED_KEY));
        const std::wstring key = sending.key();
        if (expires != 0)
            searchAnswersExpiry(key, expires);
        if (killedAt)
            fs::create_directories(inbox);
        {
            auto receiver = makeReceiver(key, inbox);
            TaskProbe receiving(*receiver);
            receiving.start();
            std::string record;
            if (killedAt && *killedAt == AtTheGate) {
                EXPECT_TRUE(waitForFileSize(inbox + "/movie.bin.parcelora", gate));
                record = ParceloraTest::readFile(recordPath(stateDir, key, inbox));
                *killedAt = notedUpTo(record);
            } else if (killedAt) {
                const std::uint64_t least = std::max<std::uint64_t>(*killedAt, 1);
                EXPECT_TRUE(ParceloraTest::waitUntil([&] {
                    record = ParceloraTest::readFile(recordPath(stateDir, key, inbox));
                    *killedAt = notedUpTo(record);
                    return *killedAt >= least && *killedAt < gate;
                }));
            } else {
                EXPECT_TRUE(waitForFileSize(inbox + "/movie.bin.parcelora", gate));
            }
            receiver->cancel();
            EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
            if (killedAt)
                ParceloraTest::writeFile(recordPath(stateDir, key, inbox), record);
        }
        source.open();
        EXPECT_EQ(sending.finish(), TransferTask::FINISHED_SUCCESS);
        return key;
    }

    // The next search for key finds it as the service would, expiring then.
    void searchAnswersExpiry(const std::wstring& key, std::int64_t expires)
    {
        Json::Value found(Json::objectValue);
        found["key"] = Velkaro::toUtf8(key);
        found["server"] = service->baseUrl() + "/transfer/ts1/";
        found["mode"] = "upload";
        found["expires_time"] = Json::Int64(expires);
        found["device_id"] = senderCredential.deviceId();
        Json::Value answers(Json::arrayValue);
        answers.append(Json::Value(Json::objectValue))["body"] = found;
        service->script("/api/v1/key/search/" + Velkaro::toUtf8(key), answers);
    }

    // The Range header of every file request to the relay store from the
    // first-th request on ("" for none), in order.
    std::vector<std::string> fileRequests(std::size_t first)
    {
        std::vector<std::string> ranges;
        const Json::Value all = service->requests();
        for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(first); i < all.size(); ++i) {
            const Json::Value& request = all[i];
            if (request["method"] == "GET" && request["path"].asString().rfind(RelayPath, 0) == 0)
                ranges.push_back(request["headers"]["range"].asString());
        }
        return ranges;
    }

    static constexpr std::uint64_t AtTheGate = std::numeric_limits<std::uint64_t>::max();
    DeviceCredential otherSender;
};

// Holds a file the way a receive holds the temporary file it writes, while
// it lives.
class HeldAsWritten
{
public:
    explicit HeldAsWritten(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (m_fd < 0 || ::fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
            ADD_FAILURE() << "cannot hold " << path;
    }
    ~HeldAsWritten()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldAsWritten(const HeldAsWritten&) = delete;
    HeldAsWritten& operator=(const HeldAsWritten&) = delete;

private:
    int m_fd;
};

// Files are known by their identities as the file system gives them once
// this goes.
struct IdentitiesAsRead
{
    ~IdentitiesAsRead()
    {
        Velkaro::ReceiveFolder::setIdentityView({});
        Velkaro::ReceiveFolder::setFileSystemView({});
    }
};

// Holds the record of key's receive into folder the way another receive
// holds it while it looks at the record (and may remove it), for as long as
// nobody waits to take it.
class RecordLooker
{
public:
    RecordLooker(const std::string& stateDir, const std::wstring& key, const std::string& folder)
    {
        const std::string record = recordPath(stateDir, key, folder);
        m_fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat facts;
        if (m_fd < 0 || ::fstat(m_fd, &facts) != 0 || ::flock(m_fd, LOCK_SH | LOCK_NB) != 0)
            ADD_FAILURE() << "the record cannot be looked at: " << record;
        else
            m_inode = facts.st_ino;
    }
    ~RecordLooker()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RecordLooker(const RecordLooker&) = delete;
    RecordLooker& operator=(const RecordLooker&) = delete;

    // Whether a lock of the record is being waited for.
    bool waitedFor() const
    {
        std::ifstream locks("/proc/locks");
        const std::string inode = ":" + std::to_string(m_inode) + " ";
        std::string line;
        while (std::getline(locks, line)) {
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    ino_t m_inode = 0;
};

// What a receive of a key finds in the folder, left by an earlier run of it
// or by others, and what it makes of it: one case each. A case leaves the
// folder as it needs it and names the key; its receive must succeed, and the
// folder afterwards, temporary files included, and the ranges asked for are
// what the case says.
class AFileResumesOnlyFromBytesOfTheSameFile : public TransferFolderTest
{
protected:
    struct Case
    {
        std::function<std::wstring()> prepare;
        std::map<std::string, std::string> tree;
        // The Range of each file request of the receive ("" for none).
        std::vector<std::string> asked;
        // Another receive looks at the key's record as the receive starts.
        bool lookedAt = false;
        // Where the receive resumes, when that is known only once the case
        // prepared the folder (instead of asked).
        const std::uint64_t* resumesAt = nullptr;
    };

    void SetUp() override
    {
        TransferFolderTest::SetUp();
        inbox = work + "/inbox";
        // Differs from a only in a stretch early on.
        version = a;
        version.replace(70000, 10000, b.substr(70000, 10000));
    }

    void run(const Case& row)
    {
        // What a case makes the file system show lasts until its receive
        // ends.
        const IdentitiesAsRead asRead;
        const std::wstring key = row.prepare();
        const std::size_t before = service->requests().size();

        if (row.lookedAt) {
            // The look ends once the receive waits for it (or has ended).
            std::optional<RecordLooker> looker(std::in_place, stateDir, key, inbox);
            auto receiver = makeReceiver(key, inbox);
            TaskProbe receiving(*receiver);
            receiving.start();
            EXPECT_TRUE(ParceloraTest::waitUntil([&] { return looker->waitedFor(); }));
            looker.reset();
            EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS);
        } else {
            EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
        }
        const auto tree = treeContents(inbox);
        EXPECT_TRUE(tree == row.tree) << "found:\n"
                                      << describe(tree) << "expected:\n"
                                      << describe(row.tree);
        if (row.resumesAt) {
            EXPECT_GT(*row.resumesAt, 0u);
            EXPECT_EQ(fileRequests(before),
                      std::vector<std::string>{"bytes=" + std::to_string(*row.resumesAt) + "-"});
        } else {
            EXPECT_EQ(fileRequests(before), row.asked);
        }
    }

    // A receive of bytes cut off as a kill leaves it (see
    // interruptedReceive), on a drive mounted again since.
    std::wstring killedOnADriveMountedAgain(const std::string& bytes, std::uint64_t gate,
                                            std::uint64_t* killed)
    {
        const std::wstring key = interruptedReceive(inbox, bytes, {}, gate, killed);
        Velkaro::ReceiveFolder::setIdentityView(
            [](Velkaro::FileIdentity& identity) { ++identity.device; });
        return key;
    }

    // A receive cut off, its leftover on a drive of the type given, mounted
    // again since: the leftover keeps its device number and birth time, and
    // is numbered anew.
    std::wstring leftoverMountedAgainAs(long type)
    {
        const std::wstring key = interruptedReceive(inbox, a);
        Velkaro::ReceiveFolder::setFileSystemView([type](long& seen) { seen = type; });
        Velkaro::ReceiveFolder::setIdentityView(
            [](Velkaro::FileIdentity& identity) { ++identity.inode; });
        return key;
    }

    // A leftover of another version of movie.bin that reaches past where the
    // receive of a was cut off. (That receive put a file in place as well:
    // its record stays meanwhile.)
    std::wstring anotherVersionsLeftover()
    {
        const std::wstring key = interruptedReceive(
            inbox, a, {stream(L"notes.txt", "the key's notes", SenderTime)}, VersionGate);
        // The user removes the leftover, and the other version comes by
        // another key meanwhile.
        fs::remove(inbox + "/movie.bin.parcelora");
        interruptedReceive(inbox, version, {}, VersionGate + 50000);
        return key;
    }

    static void noBirthTimes()
    {
        Velkaro::ReceiveFolder::setIdentityView(
            [](Velkaro::FileIdentity& identity) { identity.birthNs = 0; });
    }

    // A temporary file of an expired key, noted as its receive notes it.
    void expiredLeftover()
    {
        makeFile(inbox + "/old.bin.parcelora", a.substr(0, Gate));
        EXPECT_TRUE(noteTemporary(stateDir, "123456", inbox, "old.bin.parcelora", a.size(),
                                  SenderTime, SenderTime + 600));
    }

    // Whether the record of the expired key of expiredLeftover still names
    // its leftover.
    bool expiredRecordNamesLeftover() const
    {
        const std::string record = recordPath(stateDir, L"123456", inbox);
        return fs::exists(record) &&
               ParceloraTest::readFile(record).find(" old.bin.parcelora\n") != std::string::npos;
    }

    // The user removed the leftover of a receive, and a receive of another
    // key into the folder (with a data folder of its own) made its file
    // there: it stays, and the file takes the next name.
    void replaceLeftover()
    {
        makeFile(inbox + "/theirs", b.substr(0, Gate), SenderTime);
        fs::rename(inbox + "/theirs", inbox + "/movie.bin.parcelora");
    }

    std::map<std::string, std::string> leftoverKept() const
    {
        return {{"movie.bin.parcelora", b.substr(0, Gate)}, {"movie(1).bin", a}};
    }

    // Receives a key of one small file into the folder while it takes new
    // files but lets none be moved, until the receive notes that it puts the
    // file in place, then cut off. Returns the key, and the record as it was
    // then (what a kill before the move leaves) in record; the record stays
    // as the receive left it. False where no folder can be made so.
    bool smallFileCaughtBeforeItsMove(std::wstring& key, std::string& record)
    {
        key = upload({stream(L"f1.bin", small, SenderTime)});
        fs::create_directories(inbox);
        const MutableAtEnd mutableAtEnd(inbox);
        if (!setAppendOnly(inbox, true))
            return false;
        auto receiver = makeReceiver(key, inbox);
        TaskProbe receiving(*receiver);
        receiving.start();
        EXPECT_TRUE(ParceloraTest::waitUntil([&] {
            record = ParceloraTest::readFile(recordPath(stateDir, key, inbox));
            return record.find("\np ") != std::string::npos;
        }));
        receiver->cancel();
        EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
        return true;
    }

    static constexpr std::uint64_t VersionGate = 300000;
    const std::string a = patternBytes(400000, 1);
    const std::string b = patternBytes(400000, 2);
    // Under the first stretch that a receive notes.
    const std::string small = patternBytes(30000, 4);
    std::string version;
    std::string inbox;
};

} // namespace

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, ALeftoverTemporaryFileOfAnotherKey)
{
    run({[&] {
             interruptedReceive(inbox, a);
             // Another sender's file of that name, size and time.
             return upload({stream(L"movie.bin", b, SenderTime)}, {}, &otherSender);
         },
         {{"movie.bin.parcelora", a.substr(0, Gate)}, {"movie(1).bin", b}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheSameKeySentAgainWithAChangedSource)
{
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a);
             return upload({stream(L"movie.bin", b, SenderTime + 60)}, key);
         },
         {{"movie.bin", b}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheSameKeyAgainAfterAnInterruption)
{
    run({[&] { return interruptedReceive(inbox, a); },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoverReplacedSinceByAnotherReceivesBytes)
{
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a);
             replaceLeftover();
             return key;
         },
         leftoverKept(),
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       TheLeftoverOnADriveMountedAgainWhichNumbersItsFilesAnew)
{
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a);
             Velkaro::ReceiveFolder::setIdentityView([](Velkaro::FileIdentity& identity) {
                 ++identity.device;
                 ++identity.inode;
             });
             return key;
         },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
}

// A FAT drive plugged in again keeps its device number and birth times, but
// numbers its files anew; so may a file system of a type the receive does
// not know.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       TheLeftoverOnAFatDriveMountedAgainWithOnlyItsInodeChanged)
{
    run({[&] { return leftoverMountedAgainAs(MSDOS_SUPER_MAGIC); },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       TheLeftoverOnADriveOfAnUnknownTypeMountedAgainWithOnlyItsInodeChanged)
{
    run({[&] { return leftoverMountedAgainAs(0x2e2e2e2e); },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoverOfAReceiveKilledOnADriveMountedAgain)
{
    // Past the first whole stretch of its bytes that a receive notes.
    constexpr std::uint64_t LargeGate = 20 * 1024 * 1024;
    const std::string large = patternBytes(LargeGate + 300000, 3);
    std::uint64_t killedAt = Velkaro::StretchHasher::StretchLength;
    run({[&] { return killedOnADriveMountedAgain(large, LargeGate, &killedAt); },
         {{"movie.bin", large}},
         {},
         false,
         &killedAt});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoverOfAReceiveKilledEarlyOnADriveMountedAgain)
{
    std::uint64_t killedEarly = 0;
    run({[&] { return killedOnADriveMountedAgain(a, Gate, &killedEarly); },
         {{"movie.bin", a}},
         {},
         false,
         &killedEarly});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       AnotherVersionsLeftoverThatSharesTheStretchBeforeWhereTheReceiveStopped)
{
    run({[&] { return anotherVersionsLeftover(); },
         {{"notes.txt", "the key's notes"},
          {"movie.bin.parcelora", version.substr(0, VersionGate + 50000)},
          {"movie(1).bin", a}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AnotherVersionsLeftoverWithNoBirthTimes)
{
    run({[&] {
             noBirthTimes();
             return anotherVersionsLeftover();
         },
         {{"notes.txt", "the key's notes"}, {"movie.bin", a}},
         // Taken up as far as its first stretch, the only one that agrees.
         {"bytes=" + std::to_string(Velkaro::StretchHasher::FirstStretch) + "-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoversBytesChangedSinceInPlaceItsTimeKept)
{
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a);
             const std::string temporary = inbox + "/movie.bin.parcelora";
             struct stat before;
             EXPECT_EQ(::stat(temporary.c_str(), &before), 0);
             const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(::pwrite(fd, "changed", 7, Gate - 7), 7);
             ::close(fd);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             EXPECT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
             return key;
         },
         {{"movie.bin.parcelora", a.substr(0, Gate - 7) + "changed"}, {"movie(1).bin", a}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       AnotherReceivesLeftoverAtAFreedNumberGivenAgainWithNoBirthTimes)
{
    run({[&] {
             noBirthTimes();
             const std::wstring key = interruptedReceive(inbox, a);
             const std::string temporary = inbox + "/movie.bin.parcelora";
             struct stat ours;
             EXPECT_EQ(::stat(temporary.c_str(), &ours), 0);
             replaceLeftover();
             struct stat theirs;
             EXPECT_EQ(::stat(temporary.c_str(), &theirs), 0);
             Velkaro::ReceiveFolder::setIdentityView(
                 [from = theirs.st_ino, to = ours.st_ino](Velkaro::FileIdentity& identity) {
                     identity.birthNs = 0;
                     if (identity.inode == from)
                         identity.inode = to;
                 });
             return key;
         },
         leftoverKept(),
         {""}});
}

// A small file whole in its temporary file, which a kill kept from being
// moved: the next run places it under its own name, and nothing is left.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       ASmallFileKilledBeforeTheNoteOfItsMoveWithNoBirthTimes)
{
    noBirthTimes();
    std::wstring key;
    std::string record;
    if (!smallFileCaughtBeforeItsMove(key, record))
        GTEST_SKIP() << "no folder here lets files be made but not moved";
    ParceloraTest::writeFile(recordPath(stateDir, key, inbox),
                             record.substr(0, record.find("\np ") + 1));
    run({[&] { return key; }, {{"f1.bin", small}}, {}});
}

// A kill while a file's first 64 KiB still arrive, a small file or the head
// of a large one: the next run goes on from the bytes the first notes vouch
// for, under the file's own name, and leaves nothing else behind.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, ASmallFileKilledInItsFirstStretchWithNoBirthTimes)
{
    std::uint64_t killedAt = AtTheGate;
    run({[&] {
             noBirthTimes();
             return interruptedReceive(inbox, small, {}, 20000, &killedAt);
         },
         {{"movie.bin", small}},
         {},
         false,
         &killedAt});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, ALargeFileKilledInItsFirstStretchWithNoBirthTimes)
{
    std::uint64_t killedAt = AtTheGate;
    run({[&] {
             noBirthTimes();
             return interruptedReceive(inbox, a, {}, 30000, &killedAt);
         },
         {{"movie.bin", a}},
         {},
         false,
         &killedAt});
}

// The same once its move was noted, by a receive that noted the last short
// stretch of a file only with its move (as earlier versions did).
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       ASmallFileKilledBetweenTheNoteOfItsMoveAndTheMoveWithNoBirthTimes)
{
    noBirthTimes();
    std::wstring key;
    std::string record;
    if (!smallFileCaughtBeforeItsMove(key, record))
        GTEST_SKIP() << "no folder here lets files be made but not moved";
    const std::size_t stretch = record.find("\ns 0 " + std::to_string(small.size()) + " ");
    if (stretch != std::string::npos)
        record.erase(stretch + 1, record.find('\n', stretch + 1) - stretch);
    ParceloraTest::writeFile(recordPath(stateDir, key, inbox), record);
    run({[&] { return key; }, {{"f1.bin", small}}, {}});
}

// A leftover that something else holds with a lock stays, and the receive
// says why the file comes under another name.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, ALeftoverSomethingElseHoldsWithALock)
{
    const LogLines log;
    std::optional<HeldAsWritten> held;
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a);
             held.emplace(inbox + "/movie.bin.parcelora");
             return key;
         },
         {{"movie.bin.parcelora", a.substr(0, Gate)}, {"movie(1).bin", a}},
         {""}});
    EXPECT_EQ(log.containing("movie.bin.parcelora: held by another program with a lock").size(),
              1u);
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoverOfAKeyExpiredSince)
{
    run({[&] {
             expiredLeftover();
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"doc.txt", "world"}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoverOfAKeyThatExpiresAfter2038)
{
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a, {}, Gate, nullptr, FarExpiry);
             EXPECT_NE(ParceloraTest::readFile(recordPath(stateDir, key, inbox))
                           .find("\ne " + std::to_string(FarExpiry) + "\n"),
                       std::string::npos);
             return key;
         },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheLeftoverOfAKeyThatExpiresAtTheEndOfTime)
{
    run({[&] {
             makeFile(inbox + "/old.bin.parcelora", a.substr(0, Gate));
             EXPECT_TRUE(noteTemporary(stateDir, "123456", inbox, "old.bin.parcelora", a.size(),
                                       SenderTime, std::numeric_limits<std::int64_t>::max()));
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"old.bin.parcelora", a.substr(0, Gate)}, {"doc.txt", "world"}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AnExpiredKeysLeftoverThatAnotherReceiveHolds)
{
    std::optional<HeldAsWritten> held;
    run({[&] {
             expiredLeftover();
             held.emplace(inbox + "/old.bin.parcelora");
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"old.bin.parcelora", a.substr(0, Gate)}, {"doc.txt", "world"}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AFileDeliveredSinceAtTheNameOfAnExpiredKeysLeftover)
{
    run({[&] {
             expiredLeftover();
             // The user removed the leftover, and a receive put a file of
             // that name in its place: the whole of the file it was of.
             fs::remove(inbox + "/old.bin.parcelora");
             makeFile(inbox + "/old.bin.parcelora", a, SenderTime);
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"old.bin.parcelora", a}, {"doc.txt", "world"}},
         {""}});
}

// Only the whole of a file is removed: a prefix that agrees with the
// leftover's says nothing of the rest, nor does an empty file.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       AFileDeliveredSinceAtTheNameOfAnExpiredKeysLeftoverWithNoBirthTimes)
{
    run({[&] {
             noBirthTimes();
             expiredLeftover();
             fs::remove(inbox + "/old.bin.parcelora");
             makeFile(inbox + "/old.bin.parcelora", a, SenderTime);
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"old.bin.parcelora", a}, {"doc.txt", "world"}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AnExpiredKeysEmptyLeftoverWithNoBirthTimes)
{
    run({[&] {
             noBirthTimes();
             makeFile(inbox + "/old.bin.parcelora", "");
             EXPECT_TRUE(noteTemporary(stateDir, "123456", inbox, "old.bin.parcelora", a.size(),
                                       SenderTime, SenderTime + 600));
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"old.bin.parcelora", ""}, {"doc.txt", "world"}},
         {""}});
    EXPECT_TRUE(expiredRecordNamesLeftover());
}

// The leftover stays, and so does the record that names it: nothing else
// would ever remove it.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       AnExpiredKeysLeftoverProvenOnlyInPartWithNoBirthTimes)
{
    run({[&] {
             noBirthTimes();
             expiredLeftover();
             std::ofstream(inbox + "/old.bin.parcelora", std::ios::app) << "more";
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"old.bin.parcelora", a.substr(0, Gate) + "more"}, {"doc.txt", "world"}},
         {""}});
    EXPECT_TRUE(expiredRecordNamesLeftover());
}

// Such a leftover is read back once: later receives of other keys, into any
// folder, read nothing of it while it stays as it was judged, and the log
// says once which file stays and why. Once it changes it is judged again.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       AnExpiredKeysLeftoverProvenOnlyInPartIsReadOnceWhileItStaysAsItWas)
{
    const IdentitiesAsRead asRead;
    noBirthTimes();
    expiredLeftover();
    const std::string leftover = inbox + "/old.bin.parcelora";
    std::ofstream(leftover, std::ios::app) << "more";
    const LogLines log;
    // Each read of it begins at its first byte; nothing else here is read.
    std::atomic<int> reads{0};
    Velkaro::StretchHasher::setPieceWatch([&](std::uint64_t at) { reads += at == 0 ? 1 : 0; });
    const auto receiveInto = [&](const std::string& folder) {
        EXPECT_EQ(receive(upload({stream(L"doc.txt", "world", SenderTime)}), folder),
                  TransferTask::FINISHED_SUCCESS);
    };
    for (const std::string& folder : {inbox, work + "/elsewhere", inbox})
        receiveInto(folder);
    EXPECT_EQ(reads.load(), 1) << "reads of the leftover";
    const std::string kept = "old.bin.parcelora: left by a receive whose key expired, kept";
    EXPECT_EQ(log.containing(kept).size(), 1u);

    std::ofstream(leftover, std::ios::app) << "!";
    receiveInto(work + "/elsewhere");
    Velkaro::StretchHasher::setPieceWatch({});
    EXPECT_EQ(reads.load(), 2) << "reads of the leftover";
    EXPECT_EQ(log.containing(kept).size(), 2u);
    EXPECT_EQ(ParceloraTest::readFile(leftover), a.substr(0, Gate) + "more!");
    EXPECT_TRUE(expiredRecordNamesLeftover());
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       TheFolderAwayWhileAnotherReceiveWithTheSameDataFolderRuns)
{
    run({[&] {
             const std::wstring key = interruptedReceive(inbox, a);
             fs::rename(inbox, inbox + ".away");
             EXPECT_EQ(
                 receive(upload({stream(L"doc.txt", "world", SenderTime)}), inbox + ".elsewhere"),
                 TransferTask::FINISHED_SUCCESS);
             fs::rename(inbox + ".away", inbox);
             return key;
         },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
}

// An expired key's record waits while its folder is away, and is pruned
// once a receive finds the folder back.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AnExpiredKeysLeftoverInAFolderAwayForAWhile)
{
    run({[&] {
             expiredLeftover();
             fs::rename(inbox, inbox + ".away");
             EXPECT_EQ(
                 receive(upload({stream(L"doc.txt", "world", SenderTime)}), inbox + ".elsewhere"),
                 TransferTask::FINISHED_SUCCESS);
             fs::rename(inbox + ".away", inbox);
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"doc.txt", "world"}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       AFilePutInPlaceReplacedSinceByTheUsersOfItsSizeWithNoBirthTimes)
{
    run({[&] {
             noBirthTimes();
             const std::wstring key = interruptedReceive(
                 inbox, a, {stream(L"pic.jpg", "the key's picture", SenderTime)});
             const std::string picture = inbox + "/pic.jpg";
             struct stat ours;
             EXPECT_EQ(::stat(picture.c_str(), &ours), 0);
             fs::remove(picture);
             makeFile(picture, "the user's photo!", SenderTime - 3600);
             struct stat theirs;
             EXPECT_EQ(::stat(picture.c_str(), &theirs), 0);
             // Its number comes back, as it may where no birth times are kept.
             Velkaro::ReceiveFolder::setIdentityView(
                 [from = theirs.st_ino, to = ours.st_ino](Velkaro::FileIdentity& identity) {
                     identity.birthNs = 0;
                     if (identity.inode == from)
                         identity.inode = to;
                 });
             return key;
         },
         {{"pic.jpg", "the user's photo!"}, {"pic(1).jpg", "the key's picture"}, {"movie.bin", a}},
         {"", "bytes=" + std::to_string(Gate) + "-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, FilesTheRecordSaysWerePutInPlaceOutsideTheFolder)
{
    run({[&] {
             // Where the user keeps copies of the sender's files.
             const std::string outside = inbox + "-outside";
             fs::create_directories(inbox);
             fs::create_directory_symlink(outside, inbox + "/link");
             std::vector<UploadTask::Stream> sent;
             for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                 makeFile(outside + "/" + name, std::string("bytes of ") + name);
                 sent.push_back(
                     stream(Velkaro::fromUtf8(name), std::string("bytes of ") + name, SenderTime));
             }
             const std::wstring key = upload(std::move(sent));
             const std::string outsideName = fs::path(outside).filename().string();
             EXPECT_FALSE(
                 notePlacedFiles(
                     stateDir, Velkaro::toUtf8(key), inbox,
                     {{"a.txt", "../" + outsideName + "/a.txt", outside + "/a.txt", 14, SenderTime},
                      {"b.txt", outside + "/b.txt", outside + "/b.txt", 14, SenderTime},
                      {"c.txt", "link/c.txt", outside + "/c.txt", 14, SenderTime}})
                     .empty());
             return key;
         },
         {{"a.txt", "bytes of a.txt"}, {"b.txt", "bytes of b.txt"}, {"c.txt", "bytes of c.txt"}},
         {"", "", ""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile,
       TheSameKeyAgainAfterAFileWasPutInPlaceUnderANumberedName)
{
    run({[&] {
             makeFile(inbox + "/pic.jpg", "the user's own picture", SenderTime - 3600);
             return interruptedReceive(inbox, a,
                                       {stream(L"pic.jpg", "the key's picture", SenderTime)});
         },
         {{"pic.jpg", "the user's own picture"},
          {"pic(1).jpg", "the key's picture"},
          {"movie.bin", a}},
         // The picture in place is not asked for at all.
         {"bytes=" + std::to_string(Gate) + "-"}});
}

// The user edited a file put in place, keeping its size, while the receive
// was cut off: the file stays as the user left it, time and all.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AFileEditedInPlaceSinceKeepsTheUsersTime)
{
    const std::string picture = inbox + "/pic.jpg";
    run({[&] {
             const std::wstring key = interruptedReceive(
                 inbox, a, {stream(L"pic.jpg", "the key's picture", SenderTime)});
             const int fd = ::open(picture.c_str(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(::pwrite(fd, "THE", 3, 0), 3);
             ::close(fd);
             return key;
         },
         {{"pic.jpg", "THE key's picture"}, {"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"}});
    EXPECT_NE(modificationTime(picture), SenderTime);
}

// A file put in place whose time was lost (a run killed between the move and
// setting it) gets the sender's time again once its bytes read back as the
// sender's: read once, and not while the task's files are locked, which the
// window waits on meanwhile.
TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, APlacedFileWithItsTimeLostIsReadBackOnceUnlocked)
{
    const IdentitiesAsRead asRead;
    noBirthTimes();
    // Read in pieces of a MiB: each read of it reads one piece that begins
    // past its first MiB, which no other file here has.
    constexpr std::uint64_t MiB = 1u << 20;
    const std::string picture = patternBytes(2 * MiB, 5);
    const std::wstring key =
        interruptedReceive(inbox, a, {stream(L"pic.jpg", picture, SenderTime)});
    const std::string placed = inbox + "/pic.jpg";
    fs::last_write_time(placed, fs::file_time_type::clock::now());
    const std::size_t before = service->requests().size();

    auto receiver = makeReceiver(key, inbox);
    std::mutex mutex;
    int reads = 0;
    int locked = 0;
    std::vector<std::future<bool>> looks;
    Velkaro::StretchHasher::setPieceWatch([&](std::uint64_t at) {
        if (at <= MiB)
            return;
        auto look = std::async(std::launch::async, [&] {
            return receiver->getValue(TransferTask::VALUE_FILE_STATES).empty();
        });
        const bool free =
            look.wait_for(ParceloraTest::TestDelays::Deadline) == std::future_status::ready;
        std::lock_guard<std::mutex> lock(mutex);
        ++reads;
        locked += free ? 0 : 1;
        looks.push_back(std::move(look));
    });
    TaskProbe receiving(*receiver);
    receiving.start();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_SUCCESS);
    Velkaro::StretchHasher::setPieceWatch({});
    for (std::future<bool>& look : looks)
        look.wait();

    EXPECT_EQ(reads, 1) << "whole reads of the file in place";
    EXPECT_EQ(locked, 0) << "reads while the task's files were locked";
    EXPECT_EQ(modificationTime(placed), SenderTime);
    EXPECT_TRUE(treeContents(inbox) ==
                (std::map<std::string, std::string>{{"pic.jpg", picture}, {"movie.bin", a}}));
    EXPECT_EQ(fileRequests(before),
              std::vector<std::string>{"bytes=" + std::to_string(Gate) + "-"});
}

// FAT keeps times in 2-second steps: a file received there with a sender's
// time of an odd second reads back a second early. The same key received
// again finds every file as received, under its own name.
TEST_F(TransferFolderTest, TheSameKeyAgainOnAFileSystemThatKeepsTimesIn2SecondSteps)
{
    const FatFolder fat(work);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    const std::string inbox = fat.path() + "/inbox";
    const std::map<std::string, std::string> sent = {{"odd.txt", "an odd second"},
                                                     {"even.txt", "an even second"}};
    const std::wstring key = upload({stream(L"odd.txt", sent.at("odd.txt"), SenderTime + 1),
                                     stream(L"even.txt", sent.at("even.txt"), SenderTime)});
    ASSERT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
    ASSERT_EQ(modificationTime(inbox + "/odd.txt"), SenderTime);

    EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
    EXPECT_TRUE(treeContents(inbox) == sent) << describe(treeContents(inbox));
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AUsersFileOfTheSameSizeWithOtherBytesAndTime)
{
    run({[&] {
             makeFile(inbox + "/doc.txt", "hello", SenderTime - 3600);
             return upload({stream(L"doc.txt", "world", SenderTime)});
         },
         {{"doc.txt", "hello"}, {"doc(1).txt", "world"}},
         {""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, AFileReceivedEarlier)
{
    run({[&] {
             const std::wstring key = upload({stream(L"doc.txt", "world", SenderTime)});
             EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
             return key;
         },
         {{"doc.txt", "world"}},
         // From its end: nothing.
         {"bytes=5-"}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, ANameThatIsAnotherEntrysHashedTemporaryName)
{
    const std::string longName = std::string(246, 'L') + ".bin";
    const std::string hashed =
        Velkaro::md5HexW(Velkaro::fromUtf8(inbox + "/" + longName)) + ".parcelora";
    run({[&] {
             return upload({stream(Velkaro::fromUtf8(hashed), "first", SenderTime),
                            stream(Velkaro::fromUtf8(longName), "second", SenderTime)});
         },
         {{hashed, "first"}, {std::string(246, 'L') + "(1).bin", "second"}},
         {"", ""}});
}

TEST_F(AFileResumesOnlyFromBytesOfTheSameFile, TheSameKeyAgainWhileAnotherReceiveLooksAtItsRecord)
{
    run({[&] { return interruptedReceive(inbox, a); },
         {{"movie.bin", a}},
         {"bytes=" + std::to_string(Gate) + "-"},
         true});
}

// Where the file system keeps no birth times, taking up what an earlier run
// left means reading it back whole, which takes long on a slow drive (here:
// a read held in its third piece). Meanwhile the task's files can be looked
// at, as the window does; a cancel ends the read at the next piece, and
// nothing of it is read again in that run. The leftover and its note stay as
// they were, for the next run to go on from.
namespace {

// Holds the reads that prove files at their n-th piece, as a slow drive
// would, until let go; for as long as it watches.
class ReadHeldAtPiece
{
public:
    explicit ReadHeldAtPiece(int n)
    {
        Velkaro::StretchHasher::setPieceWatch([this, n](std::uint64_t) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (++m_pieces != n)
                return;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    ~ReadHeldAtPiece()
    {
        letGo();
        stopWatching();
    }
    ReadHeldAtPiece(const ReadHeldAtPiece&) = delete;
    ReadHeldAtPiece& operator=(const ReadHeldAtPiece&) = delete;

    // Waits until a read is held; false when none was in time.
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
    // Pieces begun so far.
    int pieces()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pieces;
    }
    void stopWatching() { Velkaro::StretchHasher::setPieceWatch({}); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pieces = 0;
    bool m_held = false;
    bool m_open = false;
};

} // namespace

TEST_F(TransferFolderTest, ACancelEndsTheReadThatProvesALeftover)
{
    const IdentitiesAsRead asRead;
    Velkaro::ReceiveFolder::setIdentityView(
        [](Velkaro::FileIdentity& identity) { identity.birthNs = 0; });
    ReadHeldAtPiece reads(3);

    // The first bytes of the sender's file, many pieces long: zeros after a
    // few others, so quick to make and to note.
    const std::string head = "the first bytes";
    constexpr std::uint64_t Size = 8u << 20;
    constexpr std::uint64_t Held = Size - (1u << 20);
    const std::string inbox = work + "/inbox";
    const std::string leftover = inbox + "/movie.bin.parcelora";
    makeFile(leftover, head);
    fs::resize_file(leftover, Held);
    const std::wstring key =
        upload({stream(L"movie.bin", Size, SenderTime,
                       [&head](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
                           const std::size_t n = static_cast<std::size_t>(
                               std::min<std::uint64_t>(length, Size - offset));
                           std::fill(buffer, buffer + n, '\0');
                           if (offset < head.size())
                               head.copy(buffer, std::min(n, head.size() - offset), offset);
                           return static_cast<int>(n);
                       })});
    ASSERT_TRUE(noteTemporary(stateDir, Velkaro::toUtf8(key), inbox, "movie.bin.parcelora", Size,
                              SenderTime));
    const std::string record = ParceloraTest::readFile(recordPath(stateDir, key, inbox));

    auto receiver = makeReceiver(key, inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(reads.waitHeld());
    const int piecesBefore = reads.pieces();
    auto look = std::async(std::launch::async, [&] {
        return receiver->getValue(TransferTask::VALUE_FILE_STATES).empty();
    });
    EXPECT_EQ(look.wait_for(ParceloraTest::TestDelays::Deadline), std::future_status::ready)
        << "the task's files cannot be looked at while the leftover is read";
    receiver->cancel();
    reads.letGo();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
    EXPECT_EQ(reads.pieces(), piecesBefore) << "pieces read after the cancel";
    look.wait();

    EXPECT_EQ(fs::file_size(leftover), Held);
    EXPECT_EQ(ParceloraTest::readFile(recordPath(stateDir, key, inbox)), record);

    // Read at the drive's own pace, the next run takes the leftover up.
    reads.stopWatching();
    const std::size_t before = service->requests().size();
    EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
    EXPECT_EQ(fileRequests(before),
              std::vector<std::string>{"bytes=" + std::to_string(Held) + "-"});
    std::string whole(Size, '\0');
    whole.replace(0, head.size(), head);
    EXPECT_TRUE(treeContents(inbox) == (std::map<std::string, std::string>{{"movie.bin", whole}}));
}

// The prune of an expired key's leftover reads it back whole where the file
// system cannot tell its files apart: a cancel ends that read too, and the
// expired record stays for a later run to prune.
TEST_F(TransferFolderTest, ACancelEndsTheReadThatProvesAnExpiredKeysLeftover)
{
    const IdentitiesAsRead asRead;
    Velkaro::ReceiveFolder::setIdentityView(
        [](Velkaro::FileIdentity& identity) { identity.birthNs = 0; });
    const std::string inbox = work + "/inbox";
    const std::string leftover = inbox + "/old.bin.parcelora";
    constexpr std::uint64_t Size = 8u << 20;
    makeFile(leftover, "an expired key's bytes");
    fs::resize_file(leftover, Size);
    ASSERT_TRUE(noteTemporary(stateDir, "123456", inbox, "old.bin.parcelora", Size, SenderTime,
                              SenderTime + 600));
    const std::string expired = recordPath(stateDir, L"123456", inbox);
    const std::string record = ParceloraTest::readFile(expired);
    const std::wstring key = upload({stream(L"new.bin", "another key's file", SenderTime)});

    ReadHeldAtPiece reads(3);
    auto receiver = makeReceiver(key, inbox);
    TaskProbe receiving(*receiver);
    receiving.start();
    ASSERT_TRUE(reads.waitHeld());
    const int piecesBefore = reads.pieces();
    receiver->cancel();
    reads.letGo();
    EXPECT_EQ(receiving.finish(), TransferTask::FINISHED_CANCEL);
    EXPECT_EQ(reads.pieces(), piecesBefore) << "pieces read after the cancel";
    EXPECT_EQ(fs::file_size(leftover), Size);
    EXPECT_EQ(ParceloraTest::readFile(expired), record);

    // Read at the drive's own pace, the next run prunes it.
    reads.stopWatching();
    EXPECT_EQ(receive(key, inbox), TransferTask::FINISHED_SUCCESS);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(expired));
}
