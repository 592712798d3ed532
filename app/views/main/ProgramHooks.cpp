/*
 * Ties the program's core classes to its windows at start. install registers the proxy-auth
 * prompt, the analytics sink, the send starter and the openers that the key-send, share-link and
 * notification paths call, and routes requests from later starts and from the native event filter
 * to the main window and the closer. remove sets the prompt, sink, starter and three openers back
 * to null; the signal connections and the update check's transfer test stay in place.
 */
#include "ProgramHooks.h"

#include "AuthDialogPrompt.h"
#include "BottomBarNotification.h"
#include "FlowSendStarter.h"
#include "GASender.h"
#include "LocalIPCServer.h"
#include "LogStream.h"
#include "MainWidget.h"
#include "MainWindowLink.h"
#include "NativeEventFilter.h"
#include "NotificationReceiveStarter.h"
#include "SafeAppCloser.h"
#include "SendFileAdder.h"
#include "ShareLoadingWidget.h"
#include "TaskManager.h"
#include "UpdateChecker.h"
#include "WaitRecverWidget.h"

#include <QObject>

void ProgramHooks::install(NativeEventFilter* filter)
{
    ProxyAuthPrompt::install(std::make_shared<AuthDialogPrompt>());
    // Called on core threads; the sender queues.
    TaskManager::setAnalyticsSink([](const QString& category, const QString& action,
                                     const QString& label, const QString& value) {
        GASender::instance()->sendEvent(category, action, label, value);
    });

    SendStarter::install(std::make_unique<FlowSendStarter>());
    // A key send opens the wait-for-receiver window for the files; from there a share link opens a
    // loading widget over the main window at the given point.
    SendFileAdder::setKeySendOpener(
        [](const TransFileStateList& files) { WaitRecverWidget::openForSend(files); });
    WaitRecverWidget::setShareLinkOpener(
        [](const TransFileStateList& files, const QPoint& topLeft) {
            (new ShareLoadingWidget(files, MainWindowLink::mainWindow()))->showAt(topLeft);
        });
    BottomBarNotification::setReceiveStarter(&NotificationReceiveStarter::start);
    // The update check asks the closer whether transfers are running before it goes on.
    UpdateChecker::instance()->setTransferCheck(&SafeAppCloser::isTransferring);

    // Requests from later starts of the program arrive here: one brings the window forward, the
    // other hands a file list for a device to SendFileAdder.
    LocalIPCServer* ipc = LocalIPCServer::instance();
    QObject::connect(ipc, &LocalIPCServer::sendSigShowOn, ipc, [] {
        LogStream(2) << QStringLiteral("a later start asks for the window");
        MainWidget::instance()->showAndActivate();
    });
    QObject::connect(ipc, &LocalIPCServer::sendSigAddFiles, ipc,
                     [](const QString& devId, const QString& fileList) {
                         LogStream(2) << QStringLiteral("a later start sends files to ") + devId;
                         SendFileAdder::instance()->addFiles(devId, fileList);
                     });

    // With no native filter, only its three hooks are skipped; otherwise it asks the closer about
    // running transfers and forwards show and close requests.
    if (filter) {
        // The push-key listener watches for the wake from sleep itself.
        filter->setTransferQuestion(&SafeAppCloser::askCancelTransfers);
        QObject::connect(filter, &NativeEventFilter::sendSigShowAndActivate, filter,
                         [] { MainWidget::instance()->showAndActivate(); });
        QObject::connect(filter, &NativeEventFilter::sendSigStopAllAndClose, filter,
                         [] { SafeAppCloser::instance()->stopAllAndClose(); });
    }
}

void ProgramHooks::remove()
{
    ProxyAuthPrompt::install(nullptr);
    TaskManager::setAnalyticsSink(nullptr);
    SendStarter::install(nullptr);
    SendFileAdder::setKeySendOpener(nullptr);
    WaitRecverWidget::setShareLinkOpener(nullptr);
    BottomBarNotification::setReceiveStarter(nullptr);
}
