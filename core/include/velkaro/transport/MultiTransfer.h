#pragma once

#include "velkaro/transport/Transfer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace Velkaro {

// A transport whose receive and send only queue; transferAll then moves the
// whole queue together. After begin, the files move while more are queued:
// the queue is then held to a short stretch ahead of the running files, and
// queueing waits for room.
class MultiTransfer : public Transfer
{
public:
    struct FileInfo
    {
        std::string url;
        Writer writer;
        Reader reader;
        // With toFile: the bytes go to this local file (native path; empty:
        // they are only counted), through a writer made when the file's turn
        // comes, so that a long queue holds no open-file state per file.
        std::string file;
        bool toFile = false;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    // How many queued files may wait ahead of the running ones once the
    // files move while they are queued.
    static constexpr std::size_t QueueAhead = 1024;

    bool receive(const std::string& url, std::uint64_t size, Writer writer,
                 std::uint64_t offset) override;
    bool receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                       std::uint64_t offset) override;
    bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
              const std::string& url) override;
    void cancel() override;

    // Starts moving files before the queue is complete (nothing where every
    // file is offered as it is queued); transferAll then takes the rest of
    // the queue and waits for all of it.
    virtual void begin(unsigned int parallelNumber);
    virtual bool transferAll(unsigned int parallelNumber) = 0;
    // Moves nothing more after begin: the files not started stay unmoved;
    // returns once the running ones ended.
    virtual void halt();
    // False once files queued now would not move (a part failed, or a
    // cancel came).
    bool accepting() const;

protected:
    // The next file in queue order, waiting for one while the queue may
    // still grow; false once the queue ended and is empty, was stopped, or
    // the transport was canceled.
    bool takeNext(FileInfo& file);
    std::size_t queuedCount() const;
    // The files queued so far are all there will be.
    void endQueue();
    // No queued file is handed out any more, and what is queued later is
    // dropped.
    void stopQueue();
    // Before a first or a new begin: queueing waits for room while the files
    // move.
    void openQueue();
    // The queue moves once: what it held is dropped after its transferAll,
    // and the transport takes a new queue as at first.
    void releaseQueue();
    // The writer of a file queued by receiveToFile.
    Writer fileWriter(const FileInfo& file);

private:
    bool enqueue(FileInfo file);

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queued;
    std::condition_variable m_taken;
    std::deque<FileInfo> m_queue;
    bool m_bounded = false;
    bool m_ended = false;
    bool m_stopped = false;
};

} // namespace Velkaro
