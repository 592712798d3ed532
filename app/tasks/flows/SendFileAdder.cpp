#include "SendFileAdder.h"

#include "CustomPopUpWidget.h"
#include "FileCollector.h"
#include "ParamUpload.h"
#include "PeerDevDao.h"
#include "SendInvoker.h"
#include "Sender.h"

#include <QFileInfo>

std::unique_ptr<SendFileAdder> SendFileAdder::s_instance;
SendFileAdder::KeySendOpener SendFileAdder::s_keySendOpener;

SendFileAdder* SendFileAdder::instance()
{
    if (!s_instance)
        s_instance.reset(new SendFileAdder);
    return s_instance.get();
}

void SendFileAdder::deleteInstance()
{
    s_instance.reset();
}

void SendFileAdder::setKeySendOpener(KeySendOpener opener)
{
    s_keySendOpener = std::move(opener);
}

void SendFileAdder::showMessage(const QString& text)
{
    CustomPopUpWidget dialog(text, CustomPopUpWidget::Notice);
    dialog.exec();
}

void SendFileAdder::addFiles(const QString& devId, const QString& fileList)
{
    int mode = ParamUpload::ByKey;
    if (devId != QLatin1String("*")) {
        mode = ParamUpload::ToDevice;
        if (!PeerDevDao::instance()->device(devId).isValid()) {
            showMessage(QStringLiteral("Unknown Device"));
            return;
        }
    }
    if (!checkPaths(splitFileList(fileList)))
        return;
    const TransFileStateList files =
        FileCollector::instance()->collectPaths(splitFileList(fileList));
    if (!checkLimit(files, mode))
        return;
    startSend(files, mode, devId);
}

QStringList SendFileAdder::splitFileList(const QString& fileList) const
{
    QStringList parts;
    for (const QString& part : fileList.split(QLatin1Char('|')))
        parts.append(part.trimmed());
    return parts;
}

bool SendFileAdder::isFileOrDir(const QString& path) const
{
    const QFileInfo info(path);
    if (info.isDir() || info.isFile())
        return true;
    showMessage(tr("%1 is not a file or directory type").arg(path));
    return false;
}

bool SendFileAdder::checkPaths(const QStringList& paths) const
{
    for (const QString& path : paths) {
        if (!isFileOrDir(path))
            return false;
    }
    return true;
}

bool SendFileAdder::checkLimit(const TransFileStateList& files, int mode) const
{
    if (files.count() == 0) {
        showMessage(tr("No Files To Send"));
        return false;
    }
    if (files.totalSize() > MaxPushSize && mode == ParamUpload::ToDevice) {
        showMessage(tr("The Maximum Size For Transfer Is 20GB"));
        return false;
    }
    return true;
}

void SendFileAdder::startSend(const TransFileStateList& files, int mode, const QString& devId)
{
    if (mode == ParamUpload::ByKey) {
        if (s_keySendOpener)
            s_keySendOpener(files);
    } else if (mode == ParamUpload::ToDevice) {
        Sender* sender = SendInvoker::instance()->newSender(
            devId, tr("Accept Now Or It Will Expire soon!"), files, QString());
        if (sender)
            sender->start();
    }
}
