#pragma once

#include "Option.h"
#include "ParamBase.h"
#include "RepeaterBase.h"

#include <velkaro/runtime/BaseTask.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>

// One service operation asked for by the program: the task keeps its own copy
// of the request, builds the matching core task with the shared credentials
// record and its options, and relays the core task's events through its
// repeater as signals to the receiver.
//
// The task object lives on the GUI thread; the core task reports on its own
// event thread, where the task logs each event, handles the common status
// codes and lets the repeater emit, which Qt queues to the receiver.
//
// A proxy that refuses the task (status 516) makes the task ask the user for
// the proxy's credentials (ProxyAuthPrompt). The refused run is then over for
// its receiver: its error and its end are withheld, and on the user's answer
// the task runs again from its request, once, with the same connections, so
// that the receiver sees one outcome for the operation.
class TaskBase : public QObject
{
    Q_OBJECT

public:
    ~TaskBase() override;

    // Builds a core task from the request and starts it. A core task of an
    // earlier start is canceled, joined and deleted first, so no two runs of
    // one task ever report at the same time.
    void start();
    // Forwarded to the core task; without one, nothing (and false).
    void cancel();
    void join();
    // Waits at most `limit` for the core task to end; true when it has (or
    // there is none). The task still has to be joined.
    bool waitFor(std::chrono::milliseconds limit);
    bool isRunning() const;

    // The current core task (its results can be read while it lives).
    Velkaro::BaseTask* coreTask() const { return m_coreTask.get(); }
    const Option& option() const { return m_option; }
    // Between a proxy refusal reaching the GUI thread and the user's answer.
    bool isWaitingForProxyAuth() const { return m_waitingForProxyAuth; }

signals:
    void signalProxyAuth();

public slots:
    void slotProxyAuth();
    void slotProxyAuthAccepted();
    void slotProxyAuthRejected();

protected:
    TaskBase(const ParamBase& request, std::unique_ptr<RepeaterBase> repeater);

    // The core task that performs the request, not yet configured.
    virtual std::unique_ptr<Velkaro::BaseTask> createCoreTask() const = 0;
    // Relays what the kind reports besides the outcome; on the event thread,
    // before the outcome of the same event. Nothing by default.
    virtual void relay(const Velkaro::BaseTask& core, int state, int code, const void* param);

    // A result of the core task, or T() when it has none of that type.
    template <class T> static T resultOf(const Velkaro::BaseTask& core, int key)
    {
        const boost::any value = core.getValue(key);
        const T* typed = boost::any_cast<T>(&value);
        return typed ? *typed : T();
    }
    template <class Request> const Request& request() const
    {
        return static_cast<const Request&>(*m_request);
    }
    template <class Repeater> Repeater& repeater() const
    {
        return static_cast<Repeater&>(*m_repeater);
    }

private:
    // Every event of the current core task, on its event thread.
    void recvEvent(const Velkaro::BaseTask& core, int state, int code, const void* param);
    void releaseCoreTask();

    // Declared first, destroyed last: every core task points to it.
    Option m_option;
    std::unique_ptr<ParamBase> m_request;
    std::unique_ptr<RepeaterBase> m_repeater;
    std::unique_ptr<Velkaro::BaseTask> m_coreTask;
    bool m_receiverConnected = false;
    bool m_waitingForProxyAuth = false;
    // Set on the event thread when the proxy refused the run; what the run
    // reports afterwards reaches nobody. Cleared by the next start, after the
    // run's threads have ended.
    std::atomic<bool> m_proxyRefused{false};
};
