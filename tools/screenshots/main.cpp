// Renders the main window and the dialogs, filled with sample data, into PNG
// files: parcelora-screenshots OUTPUT_FOLDER SAMPLE_FOLDER [FOLDER -- RECEIVER].
// The settings and data folders come from the environment
// (scripts/screenshots.sh gives it folders of its own and a service stand-in
// on loopback). Given a FOLDER and a RECEIVER command, it also sends FOLDER by
// key from the send dialog, runs RECEIVER with its argument "{key}" replaced
// by the key, and renders the window while the transfer's card runs and once
// its entry took the card's place.

#include "CustomButton.h"
#include "DevicePanels.h"
#include "FlowSendStarter.h"
#include "GlobalConfig.h"
#include "HistoryDatabase.h"
#include "HistoryWriteHelper.h"
#include "MainWidget.h"
#include "MasterWidget.h"
#include "ParamDownload.h"
#include "ParamUpload.h"
#include "PeerDevDao.h"
#include "PeerDevInfo.h"
#include "ReceiveWidget.h"
#include "SendFileWidget.h"
#include "SendInvoker.h"
#include "SendStarter.h"
#include "SettingWidget.h"
#include "ShareView.h"
#include "SingleAppInstance.h"
#include "TaskManager.h"
#include "TransFileState.h"
#include "TransFileStateList.h"
#include "TransInfoGroup.h"
#include "TransTaskCoreItem.h"
#include "TransTaskItem.h"
#include "WaitRecverWidget.h"

#include <velkaro/runtime/BaseTask.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Shows the widget, lets it lay out and paint, and saves it.
bool save(QWidget* widget, const QString& path)
{
    widget->show();
    widget->raise();
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    const bool ok = widget->grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

TransFileStateList sampleFiles(const QString& folder)
{
    TransFileStateList files;
    int id = 0;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        files.append(TransFileState(QString::number(++id), info.absoluteFilePath(), info.fileName(),
                                    info.isDir() ? 0 : info.size(), 0, 1));
    return files;
}

// Known devices and a history for the device list and the rooms.
void seedHistory(const QString& samples)
{
    struct Device
    {
        const char* id;
        const char* name;
        const char* profile;
        const char* os;
    };
    const Device devices[] = {{"dev-laptop", "Laptop", "Ann", "windows"},
                              {"dev-phone", "Galaxy S", "Ann", "android"},
                              {"dev-mac", "MacBook Pro", "Ben", "osx"},
                              {"dev-office", "Office PC", "Carla", "windows"},
                              {"dev-tablet", "Galaxy Tab", "Ben", "android"},
                              {"dev-studio", "Studio iMac", "Eve", "osx"},
                              {"dev-desk", "Desk PC", "Frank", "windows"}};
    for (const Device& device : devices)
        PeerDevDao::instance()->insertDevice(
            PeerDevInfo(device.id, device.name, device.profile, device.os, true, QByteArray()), 0);

    const TransFileStateList files = sampleFiles(samples);
    const QDateTime now = QDateTime::currentDateTime();
    struct Entry
    {
        int type;
        const char* devId;
        int minutesAgo;
        const char* comment;
        bool paused;
    };
    const Entry entries[] = {{0, "dev-office", 60 * 27, "The slides for Monday", false},
                             {2, "dev-laptop", 60 * 26, "Holiday pictures", false},
                             {3, "dev-laptop", 45, "Here is the trip video", false},
                             {5, "dev-laptop", 12, "Thanks! Sending the itinerary back", false},
                             // A download through a link that this side paused halfway.
                             {4, "dev-laptop", 5, "", true},
                             {3, "dev-phone", 90, "", false},
                             {2, "dev-mac", 60 * 50, "", false}};
    for (const Entry& entry : entries) {
        TransInfoGroup record;
        record.setType(entry.type);
        if (entry.type == 2 || entry.type == 4 || entry.type == 5)
            record.setParam(ParamDownload(QStringLiteral("482913"), QString(), QString()));
        else
            record.setParam(ParamUpload(files, ParamUpload::ByKey, QString(), QByteArray()));
        record.setPeerDevId(QString::fromLatin1(entry.devId));
        record.setComment(QString::fromUtf8(entry.comment));
        record.setKey(QStringLiteral("482913"));
        record.setExpireTime(now.addSecs(600 - entry.minutesAgo * 60));
        record.setTime(now.addSecs(-entry.minutesAgo * 60));
        record.setStatus(entry.paused ? Velkaro::BaseTask::FINISHED_CANCEL
                                      : Velkaro::BaseTask::FINISHED_SUCCESS);
        record.setUserCanceled(entry.paused);
        TransFileStateList done;
        for (int i = 0; i < files.count(); ++i) {
            const TransFileState& file = files.at(i);
            const bool through = !entry.paused || i < files.count() / 2;
            done.append(TransFileState(file.id(), file.filePath(), file.fileName(), file.fileSize(),
                                       through ? file.fileSize() : 0, through ? 5 : 7));
        }
        record.setFiles(done);
        HistoryWriteHelper::instance()->write(record);
    }

    // Two share links: one that got through, one whose upload failed halfway
    // and may still be uploaded again under its key.
    const struct
    {
        const char* key;
        int minutesAgo;
        bool complete;
    } links[] = {{"735190", 95, false}, {"318274", 20, true}};
    for (const auto& link : links) {
        TransInfoGroup record;
        record.setType(1);
        record.setParam(ParamUpload(files, ParamUpload::ShareLink, QString(), QByteArray()));
        record.setKey(QString::fromLatin1(link.key));
        record.setLink(QStringLiteral("http://127.0.0.1/s/") + QString::fromLatin1(link.key));
        record.setExpireTime(now.addSecs(24 * 3600 - link.minutesAgo * 60));
        record.setTime(now.addSecs(-link.minutesAgo * 60));
        record.setStatus(link.complete ? Velkaro::BaseTask::FINISHED_SUCCESS
                                       : Velkaro::BaseTask::FINISHED_ERROR);
        TransFileStateList sent;
        for (int i = 0; i < files.count(); ++i) {
            const TransFileState& file = files.at(i);
            const bool through = link.complete || i < files.count() / 2;
            sent.append(TransFileState(file.id(), file.filePath(), file.fileName(), file.fileSize(),
                                       through ? file.fileSize() : 0, through ? 5 : 8));
        }
        record.setFiles(sent);
        HistoryWriteHelper::instance()->write(record);
    }
}

// The shared-links popover open beside the home card, with the window
// around it, as one picture.
bool shootSharedLinks(QWidget* window, const QString& path)
{
    window->show();
    ShareView* popover = ShareView::instance();
    popover->show();
    // The pointer rests on the popover, as after the click that opened it:
    // elsewhere, the popover would close as soon as it lost the focus.
    QCursor::setPos(popover->mapToGlobal(popover->rect().center()));
    popover->show();
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    if (!popover->isVisible()) {
        std::fprintf(stderr, "the shared-links popover closed\n");
        return false;
    }
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(popover->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                       popover->grab());
    painter.end();
    popover->hidePopover();
    const bool ok = picture.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Runs the event loop until done() holds, for up to a minute.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int filesDone(const TransTaskItem& card)
{
    const TransFileStateList files = card.core()->fileStateList();
    int done = 0;
    for (int i = 0; i < files.count(); ++i)
        done += files.at(i).state() == TransFileState::Done ? 1 : 0;
    return done;
}

// Sends folder by key as a user would, has receiver take it, and renders the
// window with the running card (its file list open) and with its entry.
bool shootTransfer(QWidget* window, const QString& out, const QString& folder, QStringList receiver)
{
    auto* send = new SendFileWidget(SendFileWidget::SendByKey, window);
    send->addFiles({folder});
    send->show();
    send->sendButton()->click();
    QPointer<WaitRecverWidget> waiting;
    if (!waitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<WaitRecverWidget*>(widget))
                    waiting = dialog;
            }
            return waiting && !waiting->key().isEmpty();
        })) {
        std::fprintf(stderr, "no key came\n");
        return false;
    }
    receiver.replaceInStrings(QStringLiteral("{key}"), waiting->key());
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(receiver.takeFirst(), receiver);
    QPointer<TransTaskItem> card;
    if (!waitFor([&] {
            card = window->findChild<TransTaskItem*>();
            return card;
        })) {
        std::fprintf(stderr, "no card came\n");
        return false;
    }
    card->core()->expand();
    const int count = card->core()->fileStateList().count();
    // A quarter of the files, and a refresh of the card's totals after them.
    waitFor([&] { return !card || filesDone(*card) * 4 >= count; });
    QElapsedTimer refresh;
    refresh.start();
    waitFor([&] { return !card || refresh.elapsed() > 250; });
    bool ok = card && save(window, out + "/transfer-card.png");
    ok &= waitFor([&] { return !card && peer.state() == QProcess::NotRunning; });
    ok &= peer.exitCode() == 0 && save(window, out + "/transfer-entry.png");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    SingleAppInstance app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool transfer = args.size() > 5 && args.at(4) == QStringLiteral("--");
    if (args.size() != 3 && !transfer) {
        std::fprintf(stderr, "usage: parcelora-screenshots OUTPUT_FOLDER SAMPLE_FOLDER "
                             "[FOLDER -- RECEIVER...]\n");
        return 2;
    }
    const QString out = args.at(1);
    const QString samples = args.at(2);
    QDir().mkpath(out);

    GlobalConfig::instance()->init();
    HistoryDatabase::instance()->init();
    TaskManager::instance()->init();
    seedHistory(samples);

    MainPanels::install(std::make_unique<DevicePanels>());
    bool ok = true;
    MainWidget* window = MainWidget::instance();
    ok &= save(window, out + "/main-window.png");
    MasterWidget::instance()->selectDevice(QStringLiteral("dev-laptop"));
    ok &= save(window, out + "/room.png");
    ok &= shootSharedLinks(window, out + "/shared-links.png");
    {
        SettingWidget settings(window);
        ok &= save(&settings, out + "/settings-dialog.png");
    }

    {
        SendFileWidget send(SendFileWidget::SendByKey, window);
        QStringList paths;
        for (const QFileInfo& info : QDir(samples).entryInfoList(
                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            paths << info.absoluteFilePath();
        send.addFiles(paths);
        ok &= save(&send, out + "/send-dialog.png");
    }
    {
        auto* wait = new WaitRecverWidget(sampleFiles(samples), window);
        wait->recvKey(QStringLiteral("482913"), QStringLiteral("http://127.0.0.1/s/482913"));
        ok &= save(wait, out + "/waiting-dialog.png");
        delete wait;
    }
    {
        ReceiveWidget receive(window);
        receive.keyEdit()->setText(QStringLiteral("482913"));
        ok &= save(&receive, out + "/input-key-dialog.png");
    }
    if (transfer) {
        // As the program starts its sends.
        SendStarter::install(std::make_unique<FlowSendStarter>());
        ok &= shootTransfer(window, out, args.at(3), args.mid(5));
        SendStarter::install(nullptr);
    }

    MainWidget::deleteInstance();
    MainPanels::install(nullptr);
    TaskManager::deleteInstance();
    // Its thread stores the entries and must end before the database goes.
    HistoryWriteHelper::deleteInstance();
    SendInvoker::deleteInstance();
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
    return ok ? 0 : 1;
}
