/*
 * Runs one worker thread that takes jobs from a queue under a single mutex, stores each job over
 * its own HistoryDatabase connection, and moves it to a done queue. Outcomes come back by posting
 * deliver() to m_home, which is created on the constructing thread, so callbacks run there in
 * queue order. A job is an entry written step by step through HistoryDao, a single SQL statement,
 * or a marker that only holds a place in the order. When a try meets a lock, store() waits and
 * retries until m_giveUpAt, which giveUpBy only ever moves earlier. Whatever fails is logged in
 * full.
 */
#include "HistoryWriter.h"

#include "AppDelays.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "LogStream.h"

#include <QMetaObject>

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Each writer's connection has a name of its own.
QString nextConnectionName()
{
    // The counter is shared by all writers and is atomic because their threads can open
    // connections at the same time. The first name made is history-writer-1 and the next is
    // history-writer-2, reopens included.
    static std::atomic<int> counter{0};
    return QStringLiteral("history-writer-%1").arg(++counter);
}

// Everything an entry would have stored, for the log, so that an entry that
// could not be stored can still be found there.
void logLostEntry(const HistoryInfo& info, const QString& failure)
{
    const Send24Info send24 = info.send24Info();
    const TransFileStateList files = info.files();
    LogStream(2) << QStringLiteral("history entry not written (%1): type %2, result %3, time %4, "
                                   "peer %5, key %6, link %7, expires %8, receive folder %9, "
                                   "comment \"%10\", %11 file(s)")
                        .arg(failure, QString::number(info.type()), QString::number(info.result()),
                             info.time().toString(Qt::ISODate), info.peerDev(), send24.key(),
                             send24.url(), send24.expireTime().toString(Qt::ISODate),
                             info.recvPath(), info.comment(), QString::number(files.count()));
    // Files are numbered from 1 in the log, matching the count given in the line before.
    for (int i = 0; i < files.count(); ++i) {
        const TransFileState& file = files.at(i);
        LogStream(2) << QStringLiteral("history entry not written, file %1: %2, path %3, size "
                                       "%4, sent %5, state %6")
                            .arg(QString::number(i + 1), file.fileName(), file.filePath(),
                                 QString::number(file.fileSize()),
                                 QString::number(file.transSize()), QString::number(file.state()));
    }
}

// A statement that could not be run, for the log, with its values; pictures
// and other bytes by their size.
void logLostStatement(const QString& sql, const QVariantList& values, const QString& failure)
{
    QStringList shown;
    for (const QVariant& value : values) {
        // Byte values are shown only by size, so a 2048-byte thumbnail appears as <2048 bytes>.
        // Every other value is quoted through toString.
        if (value.userType() == QMetaType::QByteArray)
            shown.append(QStringLiteral("<%1 bytes>").arg(value.toByteArray().size()));
        else
            shown.append(QLatin1Char('"') + value.toString() + QLatin1Char('"'));
    }
    LogStream(2) << QStringLiteral("history change not written (%1): %2 with %3")
                        .arg(failure, sql, shown.join(QStringLiteral(", ")));
}

} // namespace

HistoryWriter::HistoryWriter() : m_home(std::make_unique<QObject>())
{
    // The thread starts in the body, after every member has been built, because run() uses the
    // mutex, the queues and m_database.
    m_thread = std::thread([this] { run(); });
}

HistoryWriter::~HistoryWriter()
{
    // Setting a limit first makes a job that waits on a lock give up by then, instead of keeping
    // join below waiting as long as the lock lasts.
    hurry();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stopping is set under the mutex so that run's wait predicate sees it. run leaves only
        // once the queue is empty.
        m_stopping = true;
    }
    m_wake.notify_all();
    // The thread stores what is queued before it ends.
    m_thread.join();
}

void HistoryWriter::write(const HistoryInfo& info, const QString& filePath, QObject* receiver,
                          Written written)
{
    Job job;
    job.info = info;
    job.filePath = filePath;
    // Entries are always bound, so written runs only while a non-null receiver still lives.
    job.bound = true;
    job.receiver = receiver;
    job.written = std::move(written);
    push(std::move(job));
}

void HistoryWriter::writeStatement(const QString& sql, const QVariantList& values,
                                   const QString& filePath, QObject* receiver, Written written)
{
    Job job;
    job.sql = sql;
    job.values = values;
    job.filePath = filePath;
    // A statement without a receiver is unbound, and its callback runs whatever happens.
    job.bound = receiver != nullptr;
    job.receiver = receiver;
    job.written = std::move(written);
    push(std::move(job));
}

void HistoryWriter::whenDone(QObject* receiver, std::function<void()> done)
{
    Job job;
    job.marker = true;
    job.bound = true;
    job.receiver = receiver;
    // Adapts done to the Written signature and ignores the ID, which for a marker is always 0.
    job.written = [done = std::move(done)](int) { done(); };
    push(std::move(job));
}

void HistoryWriter::push(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only statement jobs are counted. run decrements on the same test, so the count matches
        // the statements that are queued or being run.
        if (!job.sql.isEmpty())
            ++m_pendingStatements;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
}

bool HistoryWriter::isPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Outcomes waiting in m_done still count, so a job is pending until its callback has had its
    // turn.
    return m_busy || !m_queue.empty() || !m_done.empty();
}

bool HistoryWriter::hasPendingStatements() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingStatements > 0;
}

void HistoryWriter::giveUpBy(Clock::time_point limit)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // std::min keeps the earliest limit, so a later call can only shorten it. The notify wakes
        // a store waiting on m_hurried so it checks again against the new limit.
        m_giveUpAt = std::min(m_giveUpAt, limit);
    }
    m_hurried.notify_all();
}

void HistoryWriter::hurry()
{
    // Now plus the lock wait, unless an earlier limit is already set.
    giveUpBy(Clock::now() + AppDelays::scaled(AppDelays::HistoryLockWait));
}

void HistoryWriter::finishPending()
{
    hurry();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits for the worker to go idle. deliver then runs on the calling thread, and a delivery
        // posted earlier later finds m_done empty.
        m_idle.wait(lock, [this] { return !m_busy && m_queue.empty(); });
    }
    deliver();
}

void HistoryWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // When stopping is set while jobs remain, the loop keeps storing them. It breaks only when
        // the queue is empty.
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            break;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // The mutex is released while storing, so push, isPending and giveUpBy do not block behind
        // a long write.
        lock.unlock();
        job.id = store(job);
        lock.lock();
        m_busy = false;
        if (!job.sql.isEmpty())
            --m_pendingStatements;
        m_done.push_back(std::move(job));
        // One delivery serves every outcome that is ready by then.
        if (m_done.size() == 1)
            QMetaObject::invokeMethod(
                m_home.get(), [this] { deliver(); }, Qt::QueuedConnection);
        // Wakes finishPending, whose wait needs an empty queue and a worker that is not busy.
        if (m_queue.empty())
            m_idle.notify_all();
    }
    lock.unlock();
    // The connection belongs to this thread and ends with it.
    m_database.reset();
}

int HistoryWriter::store(Job& job)
{
    // A marker touches no database. Its 0 only marks its place in the order.
    if (job.marker)
        return 0;
    bool said = false;
    for (;;) {
        QString failure;
        const int id = tryStore(job, failure);
        if (id != -1)
            return id;
        // An empty failure means the try met a lock. Any other failure is given up at once,
        // without waiting.
        if (failure.isEmpty()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // However long the lock lasts while the program runs: an entry
            // given up for a lock that ended later would be lost for nothing.
            const Clock::time_point until = m_giveUpAt;
            // While no limit is set, m_giveUpAt is time_point::max(), so this stays true and the
            // job keeps retrying.
            if (Clock::now() < until) {
                if (!said) {
                    said = true;
                    LogStream(2) << QStringLiteral(
                        "the history database is locked; the entry waits for it");
                }
                // The job sleeps until the next try, which is at most one look interval away and
                // never past the limit.
                const Clock::time_point look =
                    std::min(until, Clock::now() + AppDelays::scaled(AppDelays::HistoryLockLook));
                // wait_until releases m_mutex while sleeping. The predicate ends the wait early
                // when giveUpBy shortens the limit, and the loop then tries again and uses the new
                // limit.
                m_hurried.wait_until(lock, look, [&] { return m_giveUpAt < until; });
                continue;
            }
            // Once the limit has passed, the lock becomes a failure, so the job is logged and not
            // lost silently.
            failure = QStringLiteral("the database stayed locked past the close's limit");
        }
        if (job.sql.isEmpty())
            logLostEntry(job.info, failure);
        else
            logLostStatement(job.sql, job.values, failure);
        return -1;
    }
}

int HistoryWriter::tryStore(Job& job, QString& failure)
{
    // A connection is reopened when there is none or when the job names a different file. The old
    // connection is released before the new one is opened.
    if (!m_database || m_database->filePath() != job.filePath) {
        m_database.reset();
        m_database = HistoryDatabase::openConnection(nextConnectionName(), job.filePath);
        // The writer waits for a lock itself, as long as its entry may.
        if (m_database)
            m_database->failWhenLocked();
    }
    if (!m_database) {
        // Giving a reason makes store log the job and return -1, without waiting for a lock.
        failure = QStringLiteral("the database cannot be opened");
        return -1;
    }
    int id = -1;
    if (!job.sql.isEmpty()) {
        id = m_database->write(job.sql, job.values);
        // An insert held back by its condition (the row was there) is done.
        if (id == -1 && m_database->lastChangeRan())
            id = 0;
    } else {
        HistoryDao dao(m_database.get());
        // The loop ends when the last step sets done or when a step returns false. Only in the
        // first case does mainId become the result.
        while (dao.writeNextStep(job.info, job.steps) && !job.steps.done) {
            // The lock is let go between steps for long enough that those
            // waiting for it, polling, find it free.
            std::this_thread::sleep_for(AppDelays::scaled(AppDelays::HistoryWriteStepPause));
        }
        if (job.steps.done)
            id = job.steps.mainId;
    }
    // A -1 without a lock means the database refused the job. After a lock, failure is left empty
    // so that store waits and tries again.
    if (id == -1 && !m_database->wasLocked())
        failure = QStringLiteral("the database refused it");
    return id;
}

void HistoryWriter::deliver()
{
    std::deque<Job> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // All ready outcomes are taken in one swap under the mutex. The callbacks then run without
        // the mutex, so they may hand over new jobs.
        done.swap(m_done);
    }
    for (Job& job : done) {
        // The QPointer turns null once its receiver is destroyed, which is how a bound callback is
        // skipped.
        if (job.written && (!job.bound || job.receiver))
            job.written(job.id);
    }
}
