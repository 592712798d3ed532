#pragma once

#include "HistoryInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class HistoryDatabase;

// Stores history entries on a thread of its own, over a connection of its
// own, one entry after the other in the order they were handed over. The
// outcome of each (the new entry's ID, or -1) comes back on the thread that
// made the writer, in the same order, to the given receiver while it lives.
// Nothing handed over is lost: destroying the writer waits until every entry
// has been stored.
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
    // Whether an entry is still being stored or its outcome not yet told.
    bool isPending() const;
    // Waits until every entry handed over is stored, then tells every outcome
    // not yet told, before returning.
    void finishPending();

private:
    struct Job
    {
        HistoryInfo info;
        QString filePath;
        QPointer<QObject> receiver;
        Written written;
        int id = -1;
    };

    void run();
    int store(const Job& job);
    void deliver();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    std::deque<Job> m_done;
    bool m_busy = false;
    bool m_stopping = false;
    // Lives on the writer's home thread: the outcomes are posted to it.
    std::unique_ptr<QObject> m_home;
    std::thread m_thread;

    // Used on the writing thread only.
    std::unique_ptr<HistoryDatabase> m_database;
};
