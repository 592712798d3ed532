#include "SafeAppCloser.h"

#include "AppDelays.h"
#include "CustomPopUpWidget.h"
#include "HistoryWriteHelper.h"
#include "LogStream.h"
#include "MainWindowLink.h"
#include "ReceiveInvoker.h"
#include "SendInvoker.h"
#include "SingleAppInstance.h"
#include "TaskBase.h"
#include "TaskManager.h"
#include "TransferFlow.h"

#include <velkaro/runtime/BaseTask.h>

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>

std::unique_ptr<SafeAppCloser> SafeAppCloser::s_instance;

SafeAppCloser* SafeAppCloser::instance()
{
    if (!s_instance)
        s_instance.reset(new SafeAppCloser);
    return s_instance.get();
}

void SafeAppCloser::deleteInstance()
{
    s_instance.reset();
}

SafeAppCloser::~SafeAppCloser() = default;

QList<TransferFlow*> SafeAppCloser::runningFlows()
{
    QList<TransferFlow*> running;
    const QList<QObject*> owners{SendInvoker::instance(), ReceiveInvoker::instance()};
    for (QObject* owner : owners) {
        for (TransferFlow* flow :
             owner->findChildren<TransferFlow*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (flow->item())
                running.append(flow);
        }
    }
    return running;
}

bool SafeAppCloser::isTransferring()
{
    return !runningFlows().isEmpty();
}

void SafeAppCloser::stopAllTransfers()
{
    for (TransferFlow* flow : runningFlows())
        flow->userCancel(true);
}

bool SafeAppCloser::movesBytes()
{
    // A transfer whose bytes have all arrived and whose entry only waits to
    // be stored loses nothing by the close, which waits for the entry.
    const QList<TransferFlow*> flows = runningFlows();
    return std::any_of(flows.begin(), flows.end(),
                       [](const TransferFlow* flow) { return !flow->isWriting(); });
}

int SafeAppCloser::askCancelTransfers()
{
    if (!movesBytes())
        return NoTransferRuns;
    CustomPopUpWidget question(tr("Are You Sure You Want To Cancel The Transfer?"),
                               CustomPopUpWidget::Question);
    question.exec();
    return question.isAccepted() ? CancelAgreed : CancelDeclined;
}

void SafeAppCloser::setClosing()
{
    if (m_closing)
        return;
    m_closing = true;
    // Every wait of the close counts from here, so that they do not add up.
    m_closeBegan.start();
    TaskManager::noteCloseBegan();
    emit closingBegins();
}

void SafeAppCloser::stopAllAndClose()
{
    setClosing();
    if (!isTransferring()) {
        closeMainWindow();
        return;
    }
    stopAllTransfers();
    scheduleCheck();
}

void SafeAppCloser::stopAllAndCloseNow()
{
    setClosing();
    m_windowCloseWaits = false;
    // The window's close stops and records the transfers.
    closeWindow();
    SingleAppInstance::quitApplication();
}

void SafeAppCloser::scheduleCheck()
{
    QTimer::singleShot(AppDelays::scaledMsecs(AppDelays::SafeCloseCheck), this,
                       &SafeAppCloser::waitAllStopAndClose);
}

void SafeAppCloser::waitAllStopAndClose()
{
    if (isTransferring()) {
        if (!m_closeBegan.isValid() ||
            !m_closeBegan.hasExpired(AppDelays::SafeCloseLimit.count())) {
            scheduleCheck();
            return;
        }
        // The window's close stops them hard.
        LogStream(2) << QStringLiteral("transfers did not stop in time; stopping them hard");
    }
    closeMainWindow();
}

void SafeAppCloser::stopAllNow()
{
    if (!isTransferring())
        return;
    QList<QPointer<TransferFlow>> flows;
    for (TransferFlow* flow : runningFlows())
        flows.append(flow);
    // Stopped as the user stops them, so that each is recorded so; all are
    // told before the first is waited for, so that their farewells to their
    // transfer servers run side by side. A transfer stopped before is told
    // again, which cuts its farewell short.
    stopAllTransfers();
    const auto deadline = TaskManager::stopDeadline();
    for (const QPointer<TransferFlow>& flow : flows) {
        if (!flow || !flow->task())
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A thread stuck in a drive that does not answer is not waited for:
        // its transfer is recorded below from what is known.
        if (flow->task()->waitFor(std::max(left, std::chrono::milliseconds(0))))
            flow->task()->join();
        else
            TaskManager::instance()->leaveBehind(flow->task());
    }
    // The joined tasks' last events wait in the queue: their ends write the
    // history entries.
    QCoreApplication::sendPostedEvents();
    for (const QPointer<TransferFlow>& flow : flows) {
        // A transfer whose task never told its end is ended here, as
        // cancelled by the user, so that it is recorded all the same.
        if (flow && flow->item() && !flow->isWriting())
            QMetaObject::invokeMethod(flow, "recvSigFinish", Qt::DirectConnection,
                                      Q_ARG(int, Velkaro::BaseTask::FINISHED_CANCEL));
        // An entry still waiting for its card's picture goes with the
        // picture found so far.
        if (flow)
            flow->writeNow();
    }
    // The entries are written on the history's own thread: the window closes
    // only once each is stored and its card has given way to it.
    HistoryWriteHelper::instance()->finishPendingWrites();
}

bool SafeAppCloser::runsInANestedLoop()
{
    // A box of the start runs its loop before the main loop does: it is found
    // by its modality rather than by the depth of loops.
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget();
}

void SafeAppCloser::closeMainWindow()
{
    // The window's close takes down the rooms, the cards and the popover,
    // which an open box or a wait may belong to, the box itself living in the
    // frame that runs its loop. Asked inside such a loop, the close ends every
    // loop first, and the window closes once they have all returned.
    if (runsInANestedLoop())
        m_windowCloseWaits = true;
    else
        closeWindow();
    // The loop ends here too, since a window that was never shown (a start
    // with --console or --tray) ends nothing by closing. Through the quit
    // flag: a quit asked inside a message box's own loop before the main loop
    // runs ends only that loop, and the main loop must then not start.
    SingleAppInstance::quitApplication();
}

void SafeAppCloser::closeWindowAfterLoops()
{
    if (std::exchange(m_windowCloseWaits, false))
        closeWindow();
}

void SafeAppCloser::closeWindow()
{
    // With the closing flag set the window accepts the close.
    if (QWidget* window = MainWindowLink::mainWindow())
        window->close();
}
