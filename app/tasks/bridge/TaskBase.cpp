#include "TaskBase.h"

#include "DeviceCredentialHolder.h"
#include "LogStream.h"
#include "ProxyAuthPrompt.h"

#include <velkaro/rest/AuthBaseTask.h>

#include <typeinfo>

using Velkaro::AuthBaseTask;
using Velkaro::BaseTask;

TaskBase::TaskBase(const ParamBase& request, std::unique_ptr<RepeaterBase> repeater)
    : m_request(request.clone()), m_repeater(std::move(repeater))
{
    connect(this, SIGNAL(signalProxyAuth()), this, SLOT(slotProxyAuth()));
}

TaskBase::~TaskBase()
{
    releaseCoreTask();
}

void TaskBase::releaseCoreTask()
{
    if (!m_coreTask)
        return;
    if (m_coreTask->isRunning())
        m_coreTask->cancel();
    m_coreTask->join();
    m_repeater->releaseCoreObjects();
    m_coreTask.reset();
}

void TaskBase::start()
{
    // A restart keeps the first connections: connecting again would deliver
    // every signal twice.
    if (!m_receiverConnected) {
        m_repeater->connectReceiver();
        m_receiverConnected = true;
    }
    releaseCoreTask();
    m_proxyRefused.store(false);

    std::unique_ptr<BaseTask> core = createCoreTask();
    core->setCredential(DeviceCredentialHolder::instance()->credential());
    core->setOption(m_option.viewFor(*core));
    const BaseTask* reporter = core.get();
    core->listener = [this, reporter](int state, int code, const void* param) {
        recvEvent(*reporter, state, code, param);
    };
    m_coreTask = std::move(core);
    m_coreTask->start();
}

void TaskBase::cancel()
{
    if (m_coreTask)
        m_coreTask->cancel();
}

void TaskBase::join()
{
    if (m_coreTask)
        m_coreTask->join();
}

bool TaskBase::waitFor(std::chrono::milliseconds limit)
{
    return !m_coreTask || m_coreTask->waitFor(limit);
}

bool TaskBase::isRunning() const
{
    return m_coreTask && m_coreTask->isRunning();
}

void TaskBase::relay(const BaseTask&, int, int, const void*) {}

void TaskBase::recvEvent(const BaseTask& core, int state, int code, const void* param)
{
    // The core task's class as the run-time type information names it, and
    // the event's symbolic names. The core's other threads wait while an
    // event is handled, and a large transfer has thousands: a line that goes
    // nowhere is not worded.
    if (LogStream::isWritten(LogStream::ConsoleAndFile)) {
        LogStream(LogStream::ConsoleAndFile)
            << QString::fromLatin1(typeid(core).name()) << QStringLiteral(" ")
            << QString::fromLatin1(core.codeName(state)) << QStringLiteral(":")
            << QString::fromLatin1(core.codeName(code));
    }

    if (state == BaseTask::PREPARING && code == AuthBaseTask::PREPARING_UPDATED_DEVICE_ID)
        DeviceCredentialHolder::instance()->saveDevice();

    if (m_proxyRefused.load())
        return;
    if (state == BaseTask::ERROR && code == BaseTask::ERROR_PROXY_AUTHENTICATION &&
        ProxyAuthPrompt::installed()) {
        m_proxyRefused.store(true);
        emit signalProxyAuth();
        return;
    }

    relay(core, state, code, param);
    if (state == BaseTask::FINISHED)
        m_repeater->relayFinish(code);
    else if (state == BaseTask::ERROR)
        m_repeater->relayError(code);
}

void TaskBase::slotProxyAuth()
{
    const std::shared_ptr<ProxyAuthPrompt> prompt = ProxyAuthPrompt::installed();
    if (!prompt)
        return;
    m_waitingForProxyAuth = true;
    // The prompt may run a nested event loop, in which this task can be
    // deleted: nothing of it is touched afterwards.
    prompt->ask(this);
}

void TaskBase::slotProxyAuthAccepted()
{
    m_waitingForProxyAuth = false;
    start();
}

void TaskBase::slotProxyAuthRejected()
{
    m_waitingForProxyAuth = false;
    if (const std::shared_ptr<ProxyAuthPrompt> prompt = ProxyAuthPrompt::installed())
        prompt->quitApplication();
}
