// Renders the main window and the dialogs, filled with sample data, into PNG
// files: parcelora-screenshots OUTPUT_FOLDER SAMPLE_FOLDER. The settings and
// data folders come from the environment (scripts/screenshots.sh gives it
// folders of its own and a service stand-in on loopback).

#include "DevicePanels.h"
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
#include "SettingWidget.h"
#include "SingleAppInstance.h"
#include "TaskManager.h"
#include "TransFileState.h"
#include "TransFileStateList.h"
#include "TransInfoGroup.h"
#include "WaitRecverWidget.h"

#include <velkaro/runtime/BaseTask.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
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
                              {"dev-office", "Office PC", "Carla", "windows"}};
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
    };
    const Entry entries[] = {{0, "dev-office", 60 * 27, "The slides for Monday"},
                             {2, "dev-laptop", 60 * 26, "Holiday pictures"},
                             {3, "dev-laptop", 45, "Here is the trip video"},
                             {5, "dev-laptop", 12, "Thanks! Sending the itinerary back"},
                             {3, "dev-phone", 90, ""},
                             {2, "dev-mac", 60 * 50, ""}};
    for (const Entry& entry : entries) {
        TransInfoGroup record;
        record.setType(entry.type);
        if (entry.type == 2 || entry.type == 5)
            record.setParam(ParamDownload(QStringLiteral("482913"), QString(), QString()));
        else
            record.setParam(ParamUpload(files, ParamUpload::ByKey, QString(), QByteArray()));
        record.setPeerDevId(QString::fromLatin1(entry.devId));
        record.setComment(QString::fromUtf8(entry.comment));
        record.setKey(QStringLiteral("482913"));
        record.setExpireTime(now.addSecs(600 - entry.minutesAgo * 60));
        record.setTime(now.addSecs(-entry.minutesAgo * 60));
        record.setStatus(Velkaro::BaseTask::FINISHED_SUCCESS);
        TransFileStateList done;
        for (int i = 0; i < files.count(); ++i) {
            const TransFileState& file = files.at(i);
            done.append(TransFileState(file.id(), file.filePath(), file.fileName(), file.fileSize(),
                                       file.fileSize(), 5));
        }
        record.setFiles(done);
        HistoryWriteHelper::instance()->write(record);
    }
}

} // namespace

int main(int argc, char** argv)
{
    SingleAppInstance app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: parcelora-screenshots OUTPUT_FOLDER SAMPLE_FOLDER\n");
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

    MainWidget::deleteInstance();
    MainPanels::install(nullptr);
    TaskManager::deleteInstance();
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
    return ok ? 0 : 1;
}
