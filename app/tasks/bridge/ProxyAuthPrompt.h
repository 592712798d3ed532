#pragma once

#include <memory>

class QObject;

// How a task asks the user for the proxy's credentials after the proxy
// refused it (status 516). The program installs one that shows the proxy
// credentials dialog; the bridge itself has no widgets. Without one, a proxy
// refusal reaches the task's receiver like any other error.
class ProxyAuthPrompt
{
public:
    virtual ~ProxyAuthPrompt() = default;

    // On the GUI thread. The answer reaches the task's slots
    // slotProxyAuthAccepted() or slotProxyAuthRejected(); every task that
    // asks while a question is open gets the same answer. May run a nested
    // event loop.
    virtual void ask(QObject* task) = 0;
    // The user refused: the program ends in order.
    virtual void quitApplication() = 0;

    // The process's prompt; null uninstalls it. Read from task threads.
    static void install(std::shared_ptr<ProxyAuthPrompt> prompt);
    static std::shared_ptr<ProxyAuthPrompt> installed();
};
