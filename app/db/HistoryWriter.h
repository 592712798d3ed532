#pragma once

#include "HistoryDao.h"
#include "HistoryInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class HistoryDatabase;

// Stores history entries, and the window's changes that met the file
// locked, on a thread of its own, over a connection of its own, one after
// the other in the order they were handed over. The outcome of each (the new
// row's ID, or -1) comes back on the thread that made the writer, in the
// same order, to the given receiver while it lives. A large entry goes in
// steps, each holding the file's write lock only briefly, and becomes
// visible to readers in the last one. Whatever was handed over waits for a
// database that another program holds locked for as long as the lock lasts,
// until a limit is set; what cannot be stored is written to the log with all
// it holds, so that nothing handed over is lost without a word. Destroying
// the writer waits until everything has been dealt with.
class HistoryWriter
{
public:
    using Written = std::function<void(int id)>;

    HistoryWriter();
    ~HistoryWriter();

    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Stores info into the database file at filePath; written(id) follows
    // once it is stored, from the event loop, when receiver still lives.
    void write(const HistoryInfo& info, const QString& filePath, QObject* receiver,
               Written written);
    // Runs one statement with its bound values on the database file at
    // filePath; written(id) follows as above (the new row's ID for an
    // insert, 0 for another statement that ran, -1 when it could not). Without
    // a receiver it is told in any case.
    void writeStatement(const QString& sql, const QVariantList& values, const QString& filePath,
                        QObject* receiver, Written written);
    // done() follows, as written above, once everything handed over before
    // is dealt with.
    void whenDone(QObject* receiver, std::function<void()> done);
    // Whether an entry is still being stored or its outcome not yet told.
    bool isPending() const;
    // Whether a statement handed over is not yet run (or given up).
    bool hasPendingStatements() const;
    // No entry, of those handed over so far or later, waits for a locked
    // database past the given moment.
    void giveUpBy(std::chrono::steady_clock::time_point limit);
    // Waits until every entry handed over is stored, then tells every outcome
    // not yet told, before returning. Entries waiting for a locked database
    // give up by the limit set, or the history's lock wait from now when that
    // comes first.
    void finishPending();

private:
    struct Job
    {
        // A statement when sql is set, else an entry, or only a place in the
        // order.
        bool marker = false;
        HistoryInfo info;
        QString sql;
        QVariantList values;
        QString filePath;
        bool bound = false;
        QPointer<QObject> receiver;
        Written written;
        int id = -1;
        // How far the entry got: a step that met a lock is taken again from
        // there.
        HistoryDao::EntrySteps steps;
    };

    using Clock = std::chrono::steady_clock;

    void run();
    void push(Job job);
    int store(Job& job);
    // One try: the new entry's ID, or -1 with why, or with nothing said when
    // another program held the database locked.
    int tryStore(Job& job, QString& failure);
    void hurry();
    void deliver();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // No entry waits for a locked database past this.
    Clock::time_point m_giveUpAt = Clock::time_point::max();
    std::condition_variable m_hurried;
    std::deque<Job> m_queue;
    std::deque<Job> m_done;
    bool m_busy = false;
    int m_pendingStatements = 0;
    bool m_stopping = false;
    // Lives on the writer's home thread: the outcomes are posted to it.
    std::unique_ptr<QObject> m_home;
    std::thread m_thread;

    // Used on the writing thread only.
    std::unique_ptr<HistoryDatabase> m_database;
};
