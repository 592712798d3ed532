#pragma once

#include "RecordingListener.h"
#include "TestEnvironment.h"
#include "TestService.h"

#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/transfer/DownloadTask.h"
#include "velkaro/transfer/UploadTask.h"
#include "velkaro/transport/FileCallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TransferTest {

using namespace std::chrono_literals;

class SendOption : public Velkaro::UploadTask::Option
{
public:
    explicit SendOption(std::string url) : m_url(std::move(url)) {}
    std::string apiUrl() const override { return m_url; }
    std::string pushId() const override { return {}; }
    std::wstring profileName() const override { return L"sender"; }
    bool parallelTransfer() const override { return parallel; }
    int timeout() const override { return 0; }
    int secure() const override { return 0; }
    std::string region() const override { return {}; }
    bool watch() const override { return true; }

    bool parallel = true;

private:
    std::string m_url;
};

class ReceiveOption : public Velkaro::DownloadTask::Option
{
public:
    ReceiveOption(std::string url, std::wstring folder, std::wstring stateFolder)
        : m_url(std::move(url)), m_folder(std::move(folder)), m_stateFolder(std::move(stateFolder))
    {
    }
    std::string apiUrl() const override { return m_url; }
    std::string pushId() const override { return {}; }
    std::wstring profileName() const override { return L"receiver"; }
    bool parallelTransfer() const override { return parallel; }
    bool renameOnConflict() const override { return rename; }
    bool skipIdentical() const override { return skip; }
    bool keepFileTime() const override { return keepTime; }
    std::wstring downloadFolder() const override { return m_folder; }
    std::wstring stateFolder() const override { return m_stateFolder; }

    bool parallel = true;
    bool rename = true;
    bool skip = true;
    bool keepTime = true;

private:
    std::string m_url;
    std::wstring m_folder;
    std::wstring m_stateFolder;
};

// Runs one task and keeps what it reported.
class TaskProbe
{
public:
    explicit TaskProbe(Velkaro::TransferTask& task);
    // Stops a task a test left running, which would otherwise deliver into
    // this probe after it is gone.
    ~TaskProbe();

    void start() { m_task.start(); }
    // Waits for FINISHED and joins; returns the FINISHED code (0 on time-out).
    int finish(std::chrono::seconds timeout = 120s);
    // Waits until the task posted this code (at least times times).
    bool waitFor(int code, std::chrono::seconds timeout = 60s);
    bool waitFor(int code, std::size_t times, std::chrono::seconds timeout = 60s);
    std::vector<int> codes() const { return m_listener.codes(); }
    std::vector<RecordingListener::Entry> entries() const { return m_listener.entries(); }
    bool posted(int code) const;
    std::wstring key() const;

private:
    Velkaro::TransferTask& m_task;
    RecordingListener m_listener;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<int> m_seen;
};

// A running service double, short delays and a private local server port.
class TransferFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Velkaro::UploadTask> makeSender(const std::vector<std::wstring>& paths,
                                                    int mode = Velkaro::TransferTask::MODE_DIRECT);
    std::unique_ptr<Velkaro::DownloadTask> makeReceiver(const std::wstring& key,
                                                        const std::string& folder);
    // The double's default transfer policy for every key of the test.
    void setPolicy(const Json::Value& members);

    std::unique_ptr<ParceloraTest::TestService> service;
    DeviceCredential senderCredential;
    DeviceCredential receiverCredential;
    std::unique_ptr<SendOption> sendOption;
    std::unique_ptr<ReceiveOption> receiveOption;
    std::string work;
    // The receiving program's own data, outside the folders the tests look at.
    std::string stateDir;
};

// Every regular file below root, by relative path, with its bytes.
std::map<std::string, std::string> treeContents(const std::string& root);
// Names and sizes of files, for a message: the bytes themselves are too
// many to show.
std::string describe(const std::map<std::string, std::string>& files);
// Relative paths of every entry (files and folders) below root.
std::vector<std::string> treeEntries(const std::string& root);
// Files below root whose name ends in ".parcelora".
std::vector<std::string> temporaryFiles(const std::string& root);
void makeFile(const std::string& path, const std::string& bytes, long mtime = 0);
long modificationTime(const std::string& path);
std::string patternBytes(std::size_t size, unsigned seed);

// A reader of pattern bytes that holds every read at or past `gate` until
// the test opens it, so that a transfer is certainly in the middle of a file.
class GatedSource
{
public:
    GatedSource(std::string bytes, std::uint64_t gate) : m_bytes(std::move(bytes)), m_gate(gate) {}

    Velkaro::Reader reader()
    {
        return [this](char* buffer, std::uint64_t offset, std::uint32_t length) -> int {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_open && offset >= m_gate)
                    m_reached = true;
                m_cond.wait_for(lock, std::chrono::seconds(60),
                                [&] { return m_open || offset < m_gate; });
            }
            if (offset >= m_bytes.size())
                return 0;
            std::uint64_t end = std::min<std::uint64_t>(m_bytes.size(), offset + length);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_open)
                end = std::min(end, m_gate);
            std::copy(m_bytes.begin() + offset, m_bytes.begin() + end, buffer);
            return static_cast<int>(end - offset);
        };
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }

    const std::string& bytes() const { return m_bytes; }
    // The peer asked for the bytes at the gate while it was closed.
    bool reached() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reached;
    }

private:
    std::string m_bytes;
    std::uint64_t m_gate;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
    bool m_reached = false;
};

// Keeps every core log line while it lives.
class LogLines
{
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> containing(const std::string& fragment) const;
    // Waits until more than than lines contain fragment.
    bool waitForMore(const std::string& fragment, std::size_t than,
                     std::chrono::seconds timeout = 60s);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<std::string> m_lines;
};

// The driver program, and its arguments that point it at the double's API
// and a data folder of its own before the command.
std::string driverProgram();
std::vector<std::string> driverArgs(const std::string& apiUrl, const std::string& dataDir,
                                    const std::vector<std::string>& command);

// Waits (on the file itself) until the file holds at least n bytes.
bool waitForFileSize(const std::string& path, std::uint64_t n);

// Sets or clears a folder's immutable flag, which keeps even root from
// adding, removing or renaming its entries, while files open in it can still
// be written; false where the file system has no such flag.
bool setImmutable(const std::string& folder, bool on);
// Whether folders below parent keep the flag (a folder is made to try it).
bool immutableFlagWorks(const std::string& parent);
// The same for a folder's append-only flag: entries can be added (files are
// made and written) but, even by root, never removed or renamed.
bool setAppendOnly(const std::string& folder, bool on);

// Clears both flags of a folder when it goes, so that the test's files can be
// removed whatever happened.
class MutableAtEnd
{
public:
    explicit MutableAtEnd(std::string folder) : m_folder(std::move(folder)) {}
    ~MutableAtEnd();
    MutableAtEnd(const MutableAtEnd&) = delete;
    MutableAtEnd& operator=(const MutableAtEnd&) = delete;

private:
    std::string m_folder;
};

// Notes in the receiving program's data folder, as a download of key cut off
// leaves it, that the temporary file temporary (below folder) holds bytes of
// the sender's file of that size and time; the key expires then (0: not
// known).
bool noteTemporary(const std::string& stateDir, const std::string& key, const std::string& folder,
                   const std::string& temporary, std::uint64_t size, int time,
                   std::int64_t expires = 0);
// What a receive notes of the file at path, made as made, as it writes all
// of its bytes.
Velkaro::NotedFile notedFile(const std::string& path, const Velkaro::FileIdentity& made);
struct NotedTemporary
{
    std::string temporary;
    std::uint64_t size;
    int time;
};
// The same for several temporary files; the path of the record, or empty.
std::string noteTemporaries(const std::string& stateDir, const std::string& key,
                            const std::string& folder, const std::vector<NotedTemporary>& noted,
                            std::int64_t expires = 0);
// A file that a download of key cut off noted as put in place: the sender's
// name, the name noted for it below the folder, and the sender's size and
// time; the identity noted is that of file (a path anywhere).
struct NotedPlaced
{
    std::string senderName;
    std::string name;
    std::string file;
    std::uint64_t size;
    int time;
};
// Notes them in the receiving program's data folder; the path of the
// record, or empty.
std::string notePlacedFiles(const std::string& stateDir, const std::string& key,
                            const std::string& folder, const std::vector<NotedPlaced>& noted);

// A folder on a FAT file system of its own (an image file mounted through
// FUSE), where a rename can neither refuse to replace nor be done by a second
// name made by a link, and times are kept in 2-second steps. Unmounted when
// the object goes.
class FatFolder
{
public:
    explicit FatFolder(const std::string& work);
    ~FatFolder();
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Why there is no such folder here; empty where there is.
    const std::string& problem() const { return m_problem; }

private:
    std::string m_path;
    std::string m_problem;
};

} // namespace TransferTest
