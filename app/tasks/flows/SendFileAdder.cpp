/*
 * addFiles checks the target device and splits the path list. It then hands the look at the paths
 * to PathProbe, together with a collector of its own. The answer comes back to this object. This
 * object then reports the first path that is neither a file nor a folder, or checks the count and
 * the size limit. Last, it opens the key dialog or makes and starts a Sender.
 */
#include "SendFileAdder.h"

#include "CustomPopUpWidget.h"
#include "FileCollector.h"
#include "ParamUpload.h"
#include "PathProbe.h"
#include "PeerDevDao.h"
#include "SendInvoker.h"
#include "Sender.h"

#include <QFileInfo>

#include <optional>

std::unique_ptr<SendFileAdder> SendFileAdder::s_instance;
// Empty until setKeySendOpener is called; startSend tests it before each use.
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

namespace {

// What the drive said of the paths to send: the first that is neither a file
// nor a folder, or else the files to send.
struct Listing
{
    std::optional<QString> notFileOrDir;
    TransFileStateList files;
};

Listing list(const QStringList& paths, const FileCollector& collector)
{
    Listing listing;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A path that does not exist fails this test too, and the loop stops before any folder is
        // collected.
        if (!info.isDir() && !info.isFile()) {
            listing.notFileOrDir = path;
            return listing;
        }
    }
    // Collection starts only once every path has passed, so a bad path late in the list costs no
    // folder walk.
    listing.files = collector.collectPaths(paths);
    return listing;
}

} // namespace

void SendFileAdder::addFiles(const QString& devId, const QString& fileList)
{
    int mode = ParamUpload::ByKey;
    // Any devId other than "*" must name a known device before any path is looked at.
    if (devId != QLatin1String("*")) {
        mode = ParamUpload::ToDevice;
        if (!PeerDevDao::instance()->device(devId).isValid()) {
            showMessage(QStringLiteral("Unknown Device"));
            return;
        }
    }
    const QStringList paths = splitFileList(fileList);
    PathProbe::askFor<Listing>(
        [paths, collector = FileCollector::aside()] { return list(paths, *collector); }, this,
        [this, devId, mode](Listing listing) {
            if (listing.notFileOrDir) {
                showMessage(tr("%1 is not a file or directory type").arg(*listing.notFileOrDir));
                return;
            }
            if (checkLimit(listing.files, mode))
                startSend(listing.files, mode, devId);
        });
}

QStringList SendFileAdder::splitFileList(const QString& fileList) const
{
    QStringList parts;
    // Each part is trimmed: "a.txt | b.txt" gives "a.txt" and "b.txt". An empty fileList still
    // yields one empty part, which list reports as neither a file nor a folder.
    for (const QString& part : fileList.split(QLatin1Char('|')))
        parts.append(part.trimmed());
    return parts;
}

bool SendFileAdder::checkLimit(const TransFileStateList& files, int mode) const
{
    if (files.count() == 0) {
        showMessage(tr("No Files To Send"));
        return false;
    }
    // The cap applies only to a push to a device. For example, 25 GiB sent by key passes, while
    // the same files pushed to a device stop here.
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
        // This overload records the device id, the fixed comment and an empty key before start
        // reads them.
        Sender* sender = SendInvoker::instance()->newSender(
            devId, tr("Accept Now Or It Will Expire soon!"), files, QString());
        if (sender)
            sender->start();
    }
}
