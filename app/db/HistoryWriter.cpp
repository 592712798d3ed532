#include "HistoryWriter.h"

#include "HistoryDao.h"
#include "HistoryDatabase.h"

#include <QMetaObject>

#include <atomic>

namespace {

// Each writer's connection has a name of its own.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("history-writer-%1").arg(++counter);
}

} // namespace

HistoryWriter::HistoryWriter() : m_home(std::make_unique<QObject>())
{
    m_thread = std::thread([this] { run(); });
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The thread stores what is queued before it ends.
    m_thread.join();
}

void HistoryWriter::write(const HistoryInfo& info, const QString& filePath, QObject* receiver,
                          Written written)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Job{info, filePath, receiver, std::move(written), -1});
    }
    m_wake.notify_all();
}

bool HistoryWriter::isPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy || !m_queue.empty() || !m_done.empty();
}

void HistoryWriter::finishPending()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy && m_queue.empty(); });
    }
    deliver();
}

void HistoryWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            break;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        job.id = store(job);
        lock.lock();
        m_busy = false;
        m_done.push_back(std::move(job));
        // One delivery serves every outcome that is ready by then.
        if (m_done.size() == 1)
            QMetaObject::invokeMethod(
                m_home.get(), [this] { deliver(); }, Qt::QueuedConnection);
        if (m_queue.empty())
            m_idle.notify_all();
    }
    lock.unlock();
    // The connection belongs to this thread and ends with it.
    m_database.reset();
}

int HistoryWriter::store(const Job& job)
{
    if (!m_database || m_database->filePath() != job.filePath) {
        m_database.reset();
        m_database = HistoryDatabase::openConnection(nextConnectionName(), job.filePath);
    }
    if (!m_database)
        return -1;
    return HistoryDao(m_database.get()).writeHistory(job.info);
}

void HistoryWriter::deliver()
{
    std::deque<Job> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done.swap(m_done);
    }
    for (Job& job : done) {
        if (job.receiver)
            job.written(job.id);
    }
}
