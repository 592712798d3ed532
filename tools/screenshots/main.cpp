// Renders the main window and the dialogs, filled with sample data, into PNG
// files: parcelora-screenshots OUTPUT_FOLDER SAMPLE_FOLDER. The settings and
// data folders come from the environment (scripts/screenshots.sh gives it
// folders of its own and a service stand-in on loopback).

#include "GlobalConfig.h"
#include "HistoryDatabase.h"
#include "MainWidget.h"
#include "ReceiveWidget.h"
#include "SendFileWidget.h"
#include "SingleAppInstance.h"
#include "TaskManager.h"
#include "TransFileState.h"
#include "TransFileStateList.h"
#include "WaitRecverWidget.h"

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

    bool ok = true;
    MainWidget* window = MainWidget::instance();
    ok &= save(window, out + "/main-window.png");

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
    TaskManager::deleteInstance();
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
    return ok ? 0 : 1;
}
