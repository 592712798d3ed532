#include "AppDelays.h"
#include "AuthUpdater.h"
#include "AutomationHook.h"
#include "CachePath.h"
#include "CustomPopUpWidget.h"
#include "DevInfoWriter.h"
#include "DeviceCredentialHolder.h"
#include "DeviceIconProvider.h"
#include "DevicePanels.h"
#include "DisplayLossWatcher.h"
#include "FileCollector.h"
#include "FileLogWriter.h"
#include "FileThumbProvider.h"
#include "FirewallManager.h"
#include "GASender.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryDumper.h"
#include "HistoryWriteHelper.h"
#include "InfoProvider.h"
#include "IronSender.h"
#include "LocalIPCClient.h"
#include "LocalIPCServer.h"
#include "LogInOutManager.h"
#include "LogStream.h"
#include "LunchOnBoot.h"
#include "MainPanels.h"
#include "MainWidget.h"
#include "MyDevListManager.h"
#include "NearbyPublisher.h"
#include "NotificationDao.h"
#include "NotificationDumper.h"
#include "PasswordEncoder.h"
#include "PeerDevDao.h"
#include "PeerDevDumper.h"
#include "ProgramHooks.h"
#include "ReceiveInvoker.h"
#include "SafeAppCloser.h"
#include "SendFileAdder.h"
#include "SendInvoker.h"
#include "SingleAppInstance.h"
#include "SizeConvertor.h"
#include "SlaveStateProvider.h"
#include "TaskManager.h"
#include "TerminationWatcher.h"
#include "TextPixmapMaker.h"
#include "ThumbWriter.h"
#include "ThumbnailEncoder.h"
#include "TimeFormatProvider.h"
#include "TrayCreator.h"
#include "UpdateChecker.h"
#include "WheelEventSender.h"
#include "WindowMenuCreator.h"
#include "WritablePathChecker.h"

#include "velkaro/runtime/OpenFileLimit.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The running instance resolves paths against its own working folder: a
// later start makes the ones it was given absolute before it hands them over.
QString absoluteFileList(const QString& fileList)
{
    QStringList parts = SendFileAdder::instance()->splitFileList(fileList);
    SendFileAdder::deleteInstance();
    const QDir here = QDir::current();
    for (QString& part : parts) {
        // An empty part stays one, so the running instance reports it.
        if (!part.isEmpty())
            part = here.absoluteFilePath(part);
    }
    return parts.join(QLatin1Char('|'));
}

// Tells the user why the program goes before it has shown anything.
void showWhyItGoes(const QString& reason)
{
    CustomPopUpWidget message(reason, CustomPopUpWidget::Notice);
    message.exec();
}

// The boxes open when the display goes (a message, a dialog) live in the
// frames of their own loops, which never go on: the process ends as soon as
// the display's last word has been heard. Owned by a window, a box would be
// deleted with it by the teardown, from under its frame; the boxes are let go
// of instead, and end with the process.
void releaseOpenBoxes()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(window);
        if (box && box->isVisible() && box->isModal() && box->parent())
            box->setParent(nullptr);
    }
}

// A later start hands its request to the running instance and goes; its exit
// code. An instance still starting, or on its way out, takes no requests: the
// later start waits a little for it to take them, or to end so that this start
// runs in its place (nothing returned, the lock is this start's now), or says
// why it goes. A request is handed over whole or run here: a list of files
// that finds nobody once the window was asked for is sent by this start.
std::optional<int> handOver(SingleAppInstance& app, const QStringList& args)
{
    if (args.size() == 2 && args.at(1) == QLatin1String("--schtasks"))
        return -1;
    const bool sendsFiles = args.size() == 5 && args.at(1) == QLatin1String("--device") &&
                            args.at(3) == QLatin1String("--files");
    const QString fileList = sendsFiles ? absoluteFileList(args.at(4)) : QString();
    LocalIPCClient* client = LocalIPCClient::instance();
    bool shown = false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!shown)
            shown = client->sendShowOn();
        if (shown && (!sendsFiles || client->sendFile(args.at(2), fileList)))
            break;
        if (app.isFirstInstance()) {
            LocalIPCClient::deleteInstance();
            return std::nullopt;
        }
        if (waited.hasExpired(AppDelays::EndingInstanceWait.count())) {
            LocalIPCClient::deleteInstance();
            if (app.isFirstInstanceStarting()) {
                qCritical("parcelora: another instance is still starting");
                showWhyItGoes(QCoreApplication::translate(
                    "main", "Parcelora is still starting.\nTry again in a moment."));
            } else {
                qCritical("parcelora: another instance is still closing");
                showWhyItGoes(QCoreApplication::translate(
                    "main", "Parcelora is still closing.\nTry again in a moment."));
            }
            return -1;
        }
        QThread::msleep(AppDelays::scaledMsecs(AppDelays::EndingInstanceLook));
    }
    LocalIPCClient::deleteInstance();
    return -1;
}

// The main window, made on first use; the fonts of other languages than the
// system's load once it has shown its first frame, before its device list
// fills.
MainWidget* mainWindow()
{
    MainWidget* window = MainWidget::instance();
    if (auto* app = qobject_cast<SingleAppInstance*>(QCoreApplication::instance())) {
        QObject::connect(window, &MainWidget::deferredStartBegins, app,
                         &SingleAppInstance::loadRemainingFonts, Qt::UniqueConnection);
        // Made once per run: a plain function takes no unique connection.
        QObject::connect(window, &MainWidget::closed, app, &SingleAppInstance::quitApplication);
        // A request handed to a program on its way out would be lost: a
        // later start finds nobody listening and waits for the end instead.
        QObject::connect(window, &MainWidget::closing, app, &LocalIPCServer::stopTakingRequests);
    }
    return window;
}

// Acts on the whole argument list and runs the event loop; -1 without a
// loop for a scheduled start that is not the program's first.
int runCommandLine(const QStringList& args)
{
    const QString first = args.size() > 1 ? args.at(1) : QString();
    if (args.size() == 2 && first == QLatin1String("--schtasks")) {
        if (GlobalConfig::instance()->getRunCount() != 1)
            return -1;
        mainWindow()->show();
    } else if (args.size() == 2 && first == QLatin1String("--tray")) {
        MainWidget* window = mainWindow();
        // Without an icon in a tray a hidden window could not be reached.
        if (!TrayCreator::instance()->isVisible())
            window->show();
    } else if (args.size() == 5 && first == QLatin1String("--device") &&
               args.at(3) == QLatin1String("--files")) {
        mainWindow()->show();
        SendFileAdder::instance()->addFiles(args.at(2), args.at(4));
    } else if (args.size() == 2 && first == QLatin1String("--console")) {
        GlobalConfig::instance()->setConsole(true);
        // No window is made here, and one made later (a second start asking
        // to be shown) comes by a path that doesn't wait for its first frame:
        // load every font once the loop runs.
        if (auto* app = qobject_cast<SingleAppInstance*>(QCoreApplication::instance()))
            QTimer::singleShot(0, app, &SingleAppInstance::loadRemainingFonts);
    } else {
        mainWindow()->show();
    }
    // A quit asked in the loop of a message box of the start (the user
    // ending the program while it asks something) ended only that loop.
    if (SingleAppInstance::isQuitting())
        return 0;
    return QApplication::exec();
}

// Everything the program keeps is stored: a later start may run from here.
void letGoOfInstanceLock()
{
    if (auto* app = qobject_cast<SingleAppInstance*>(QCoreApplication::instance()))
        app->letGoOfInstanceLock();
}

// Every singleton in the program's fixed order; one that was never created
// is skipped, and nothing is created here. With a task left behind the
// process ends with exitCode once the tasks are done with.
void tearDown(int exitCode)
{
    // However the loop ended, the program is on its way out and takes no
    // more requests; the loop that would act on them has ended.
    LocalIPCServer::stopTakingRequests();
    MainWidget::deleteInstance();
    TrayCreator::deleteInstance();
    // Cancels and joins every task: no core thread runs past this line.
    TaskManager::deleteInstance();
    if (TaskManager::leftTasksBehind()) {
        // Its thread may wake whenever its drive answers and reach for what
        // the rest would free: the process ends here, its transfers recorded
        // and its log written, with the settings stored first.
        LogStream(2) << QStringLiteral("ending with a task left behind");
        GlobalConfig::deleteInstance();
        // The kernel ends a process that had a file open on a drive that
        // stopped answering only once the drive takes the file's last flush,
        // and lets go of the process's locks only after that: a start in
        // the meantime would find the program still closing, for as long as
        // the drive stays silent.
        letGoOfInstanceLock();
        std::_Exit(exitCode);
    }
    ProgramHooks::remove();
    MainPanels::install(nullptr);
    AuthUpdater::deleteInstance();
    LogInOutManager::deleteInstance();
    DeviceCredentialHolder::deleteInstance();
    FileCollector::deleteInstance();
    InfoProvider::deleteInstance();
    LunchOnBoot::deleteInstance();
    PasswordEncoder::deleteInstance();
    LocalIPCServer::deleteInstance();
    SizeConvertor::deleteInstance();
    HistoryWriteHelper::deleteInstance();
    HistoryDao::deleteInstance();
    HistoryDumper::deleteInstance();
    NotificationDao::deleteInstance();
    NotificationDumper::deleteInstance();
    PeerDevDao::deleteInstance();
    PeerDevDumper::deleteInstance();
    HistoryDatabase::deleteInstance();
    UpdateChecker::deleteInstance();
    FileLogWriter::deleteInstance();
    GlobalConfig::deleteInstance();
    TextPixmapMaker::deleteInstance();
    FileThumbProvider::deleteInstance();
    SendFileAdder::deleteInstance();
    CachePath::deleteInstance();
    TimeFormatProvider::deleteInstance();
    SafeAppCloser::deleteInstance();
    WritablePathChecker::deleteInstance();
    GASender::deleteInstance();
    ReceiveInvoker::deleteInstance();
    SendInvoker::deleteInstance();
    DeviceIconProvider::deleteInstance();
    MyDevListManager::deleteInstance();
    SlaveStateProvider::deleteInstance();
    ThumbnailEncoder::deleteInstance();
    ThumbWriter::deleteInstance();
    DevInfoWriter::deleteInstance();
    IronSender::deleteInstance();
    WheelEventSender::deleteInstance();
    FirewallManager::deleteInstance();
    WindowMenuCreator::deleteInstance();
    // What remains (the application object, which waits for the threads of
    // Qt's pool, one of them perhaps reading a slow drive) holds no later
    // start back.
    letGoOfInstanceLock();
}

} // namespace

int main(int argc, char** argv)
{
    Velkaro::raiseOpenFileLimit();
    SingleAppInstance app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (!app.isFirstInstance()) {
        if (const std::optional<int> exitCode = handOver(app, args))
            return *exitCode;
    }

    // From here on the session's end closes the program the orderly way; a
    // request that comes during the start is acted on once the loop runs.
    // A message box closed while the window is hidden (a start to the tray)
    // would otherwise end the program: only the orderly close ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, [] {
        LogStream(2) << QStringLiteral("termination requested");
        SafeAppCloser::instance()->stopAllAndClose();
    });
    // From the moment a close begins, while its transfers still stop, later
    // starts find nobody and the device leaves nearby searches.
    SafeAppCloser* closer = SafeAppCloser::instance();
    QObject::connect(closer, &SafeAppCloser::closingBegins, &LocalIPCServer::stopTakingRequests);
    QObject::connect(closer, &SafeAppCloser::closingBegins, &NearbyPublisher::beginWithdrawal);
    // Nor does the window wait for a history that another program holds
    // locked: what it would read goes with it, and the entries wait for the
    // lock on the writer's thread, within the close's time, which runs from
    // here: the transfers' farewells take their part of it.
    QObject::connect(closer, &SafeAppCloser::closingBegins, [] {
        HistoryDatabase::instance()->failWhenLocked();
        HistoryWriteHelper::instance()->limitPendingWrites();
    });
    // The display gone, the X11 plug-in ends the process as soon as this
    // returns: what the orderly close would do happens here and now.
    DisplayLossWatcher displayLoss;
    QObject::connect(&displayLoss, &DisplayLossWatcher::displayLost, [] {
        LogStream(2) << QStringLiteral("the display is gone");
        releaseOpenBoxes();
        SafeAppCloser::instance()->stopAllAndCloseNow();
        // The X11 plug-in's own exit status.
        tearDown(1);
    });

    GlobalConfig::instance()->init();
    FileLogWriter::instance()->init();
    const std::unique_ptr<AutomationHook> automation = AutomationHook::fromEnvironment();
    HistoryDatabase::instance()->init();
    // Without its database the program cannot keep what it transfers.
    bool started = HistoryDatabase::instance()->isOpen();
    int exitCode = 1;
    if (!started) {
        LogStream(2) << QStringLiteral("the history database cannot be opened: ") +
                            HistoryDatabase::instance()->databasePath();
        qCritical("parcelora: the history database cannot be opened");
        showWhyItGoes(QCoreApplication::translate("main", "The History Database Cannot Be Opened") +
                      QLatin1Char('\n') + HistoryDatabase::instance()->databasePath() +
                      QLatin1Char('\n') + HistoryDatabase::instance()->openError());
    }
    if (started) {
        TaskManager::instance()->init();
        LocalIPCServer::instance()->start();
        app.noteStarted();
        TrayCreator::instance()->create();
        // The sender exists before any core task reports an event from its
        // threads.
        GASender::instance()->init();
        DevInfoWriter::instance()->init();
        ProgramHooks::install(app.nativeEventFilter());
        MainPanels::install(std::make_unique<DevicePanels>());
        started = AuthUpdater::instance()->run();
        // The device update was refused before it began (the program is
        // already quitting): nothing more to do, but its task still ends in
        // the teardown.
        if (!started)
            exitCode = 0;
    }
    if (started) {
        LogStream(2) << QStringLiteral("------------V ") + QCoreApplication::applicationVersion() +
                            QStringLiteral("------------");
        exitCode = runCommandLine(args);
    }
    // A close asked while a box or a wait ran a loop of its own ended every
    // loop; the window closes here, once all their frames have returned.
    closer->closeWindowAfterLoops();
    tearDown(exitCode);
    return exitCode;
}
