/*
 * The first watcher constructed installs a process-wide message handler, which forwards every
 * message to the previous handler and turns the X11 connection-loss warning into one displayLost
 * signal. The destructor of that watcher puts the previous handler back.
 */
#include "DisplayLossWatcher.h"

#include <QThread>

std::atomic<DisplayLossWatcher*> DisplayLossWatcher::s_watcher{nullptr};
QtMessageHandler DisplayLossWatcher::s_previous = nullptr;

DisplayLossWatcher::DisplayLossWatcher()
{
    DisplayLossWatcher* none = nullptr;
    // A second watcher finds the slot taken and installs nothing; its destructor then leaves the
    // first watcher's handler in place.
    if (!s_watcher.compare_exchange_strong(none, this))
        return;
    s_previous = qInstallMessageHandler(&DisplayLossWatcher::handleMessage);
}

DisplayLossWatcher::~DisplayLossWatcher()
{
    if (s_watcher != this)
        return;
    qInstallMessageHandler(s_previous);
    s_watcher = nullptr;
}

bool DisplayLossWatcher::isDisplayLoss(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

void DisplayLossWatcher::handleMessage(QtMsgType type, const QMessageLogContext& context,
                                       const QString& message)
{
    // Forwarding comes first, so the warning still reaches the normal log before the receivers
    // run.
    if (s_previous)
        s_previous(type, context, message);
    DisplayLossWatcher* watcher = s_watcher;
    // The plug-in speaks on the GUI thread; what the receivers do may warn
    // again, without a second round.
    if (!watcher || QThread::currentThread() != watcher->thread() || watcher->m_lost ||
        !isDisplayLoss(type, message))
        return;
    watcher->m_lost = true;
    emit watcher->displayLost();
}
