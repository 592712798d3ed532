#include "NearbyPublisher.h"

#include "AppDelays.h"
#include "LogStream.h"
#include "ServiceTasks.h"

#include <velkaro/runtime/BaseTask.h>

#include <boost/any.hpp>

#include <QTimer>

#include <algorithm>
#include <chrono>

NearbyPublisher* NearbyPublisher::s_instance = nullptr;

namespace {
// The core publish task's result: the seconds the publication lasts.
constexpr int ResultInterval = 256;
} // namespace

NearbyPublisher* NearbyPublisher::instance()
{
    if (!s_instance)
        s_instance = new NearbyPublisher;
    return s_instance;
}

void NearbyPublisher::deleteInstance()
{
    if (!s_instance)
        return;
    s_instance->close();
    delete s_instance;
    s_instance = nullptr;
}

NearbyPublisher::NearbyPublisher() : m_timer(new QTimer(this))
{
    // One pending re-publish at most, however often start is called.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NearbyPublisher::slotTimer);
}

NearbyPublisher::~NearbyPublisher()
{
    stopTask();
}

void NearbyPublisher::start()
{
    publish();
}

void NearbyPublisher::slotTimer()
{
    publish();
}

void NearbyPublisher::publish()
{
    stopTask();
    m_task = std::make_unique<TaskPublishNearby>(ParamPublishNearby(), this);
    m_task->start();
    m_published = true;
}

void NearbyPublisher::stopTask()
{
    if (!m_task)
        return;
    m_task->cancel();
    m_task->join();
    m_task.reset();
}

void NearbyPublisher::beginWithdrawal()
{
    if (s_instance)
        s_instance->startClose();
}

void NearbyPublisher::startClose()
{
    if (m_closeTask)
        return;
    // The publish task may be retrying the device's registration, which the
    // close request needs as well: it is stopped first, and publishes no
    // more.
    m_timer->stop();
    stopTask();
    LogStream(2) << QStringLiteral("withdrawing the device from nearby searches");
    m_closeTask = std::make_unique<TaskCloseNearby>(ParamCloseNearby(), this);
    m_closeTask->start();
    m_closeBegan.start();
}

void NearbyPublisher::close()
{
    startClose();
    const std::chrono::milliseconds left =
        AppDelays::ServiceFarewellLimit - std::chrono::milliseconds(m_closeBegan.elapsed());
    if (!m_closeTask->waitFor(std::max(left, std::chrono::milliseconds(0))))
        LogStream(2) << QStringLiteral("the service did not take the nearby close in time");
    m_closeTask->cancel();
    m_closeTask->join();
}

int NearbyPublisher::nextPublishDelay() const
{
    return m_timer->isActive() ? m_timer->interval() : -1;
}

void NearbyPublisher::recvSigFinish(const int& detailedState)
{
    // Withdrawn, or on the way to it: nothing is published again.
    if (m_closeTask)
        return;
    // A finish of a task that was replaced meanwhile says nothing about the
    // current one; only an ended current task has a result to read.
    if (detailedState == Velkaro::BaseTask::FINISHED_SUCCESS && m_task && !m_task->isRunning() &&
        m_task->coreTask()) {
        const boost::any value = m_task->coreTask()->getValue(ResultInterval);
        if (const int* seconds = boost::any_cast<int>(&value))
            m_interval = *seconds;
    }
    if (m_interval > 0) {
        // Seconds from the service, in 64 bits: times 1000 they pass 32 bits
        // after 24 days, and the wait is clamped to what a timer can hold.
        const std::chrono::milliseconds wait = std::chrono::seconds(m_interval);
        m_timer->start(AppDelays::scaledMsecs(wait));
    }
}

void NearbyPublisher::recvSigError(const int&) {}
