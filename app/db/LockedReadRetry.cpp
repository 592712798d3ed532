/*
 * Runs a read through readWhole, which compares the database's lock-miss counter before and after
 * the read. When the count rose, a single-shot timer calls run again.
 */
#include "LockedReadRetry.h"

#include "AppDelays.h"
#include "HistoryDatabase.h"

#include <QTimer>

LockedReadRetry::LockedReadRetry(std::function<void()> read, QObject* parent)
    : QObject(parent), m_read(std::move(read)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(AppDelays::scaledMsecs(AppDelays::HistoryReadRetry));
    connect(m_timer, &QTimer::timeout, this, &LockedReadRetry::run);
}

void LockedReadRetry::run()
{
    // Stopping the timer first keeps a direct run and a due timeout from reading twice.
    m_timer->stop();
    if (!readWhole(m_read))
        runLater();
}

void LockedReadRetry::runLater()
{
    // An active timer is left as it is, so repeated requests do not push the read back.
    if (!m_timer->isActive())
        m_timer->start();
}

bool LockedReadRetry::readWhole(const std::function<void()>& read)
{
    const HistoryDatabase* database = HistoryDatabase::instance();
    const int misses = database->lockMisses();
    read();
    return database->lockMisses() == misses;
}
