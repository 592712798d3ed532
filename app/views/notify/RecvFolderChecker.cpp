/*
 * Checks that the configured receive folder exists before a download, and lets the user pick
 * another when it does not. check looks at the folder through PathProbe, whose write test records
 * errno in a value shared with the answer. The answer then reports a refusal, hands then true, or
 * shows a notice and the folder dialog. Picks repeat until WritablePathChecker accepts one or the
 * user cancels, and a folder accepted by chooseAndStore becomes the stored receive path. Tests
 * replace the dialog through a shared chooser.
 */
#include "RecvFolderChecker.h"

#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "PathProbe.h"
#include "WritablePathChecker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

RecvFolderChecker::FolderChooser& chooserStore()
{
    static RecvFolderChecker::FolderChooser chooser;
    return chooser;
}

QString runFolderDialog(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(
        parent, caption, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace

std::unique_ptr<RecvFolderChecker> RecvFolderChecker::s_instance;

RecvFolderChecker::RecvFolderChecker() : QWidget(nullptr) {}

RecvFolderChecker* RecvFolderChecker::instance()
{
    if (!s_instance)
        s_instance.reset(new RecvFolderChecker);
    return s_instance.get();
}

void RecvFolderChecker::deleteInstance()
{
    s_instance.reset();
}

void RecvFolderChecker::setFolderChooser(FolderChooser chooser)
{
    chooserStore() = std::move(chooser);
}

void RecvFolderChecker::check(QObject* context, std::function<void(bool ready)> then,
                              Answered answered)
{
    const QString current = GlobalConfig::instance()->getRecvPath();
    // Written by the look before it answers, read once it has.
    auto writeError = std::make_shared<int>(0);
    PathProbe::ask(
        [current, writeError] {
            // A blank or missing path counts as absent and leads to the notice and the dialog.
            if (current.isEmpty() || !QDir(current).exists())
                return false;
            // A folder that exists but cannot be written or entered still answers true; only the
            // error code records why.
            if (::access(QFile::encodeName(current).constData(), W_OK | X_OK) != 0)
                *writeError = errno;
            return true;
        },
        context,
        [context, then, answered, writeError](bool exists) {
            const QString refusal =
                exists && *writeError != 0 ? refusalText(*writeError) : QString();
            // The message and the folder dialog run event loops in which
            // the asker may go; so may it in what it does with the answer.
            const QPointer<QObject> guard(context);
            if (answered) {
                answered(refusal);
                // When answered is given, a refusal or a vanished asker ends the check before
                // then.
                if (!guard || !refusal.isEmpty())
                    return;
            }
            if (exists) {
                then(true);
                return;
            }
            CustomPopUpWidget message(tr("No Receiving Path Selected.\nPlease Select A Folder."),
                                      CustomPopUpWidget::Notice);
            message.exec();
            // The notice's loop may have removed the asker; then no dialog opens and then is not
            // called.
            const bool chosen = guard && instance()->chooseAndStore();
            if (guard)
                then(chosen);
        });
}

QString RecvFolderChecker::refusalText(int error)
{
    QString reason;
    switch (error) {
    // Read-only and permission errors get their own wording, and any other code takes the C
    // library's message; EROFS gives "The Receiving Folder Cannot Be Written To (Read-only file
    // system)".
    case EROFS:
        reason = tr("Read-only file system");
        break;
    case EACCES:
    case EPERM:
        reason = tr("Permission denied");
        break;
    default:
        reason = QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    return tr("The Receiving Folder Cannot Be Written To (%1)").arg(reason);
}

QString RecvFolderChecker::chooseFolder()
{
    return chooseUsableFolder(this, tr("Open Directory"), tr("Folder Is Unavailable For Use"));
}

QString RecvFolderChecker::chooseUsableFolder(QWidget* parent, const QString& caption,
                                              const QString& unusableMessage)
{
    // A chooser installed through setFolderChooser is used first; an empty one falls back to the
    // real directory dialog.
    const FolderChooser chooser = chooserStore() ? chooserStore() : FolderChooser(runFolderDialog);
    // Both dialogs run event loops in which the parent may be closed for good.
    const QPointer<QWidget> guard(parent);
    for (;;) {
        // Each round starts again at the stored receive path, not at the last rejected pick.
        const QString folder = chooser(parent, caption, GlobalConfig::instance()->getRecvPath());
        // Cancelling, or a parent closed during the dialog, ends with an empty result.
        if (folder.isEmpty() || !guard)
            return QString();
        if (WritablePathChecker::instance()->isWritable(folder))
            return folder;
        CustomPopUpWidget message(unusableMessage, CustomPopUpWidget::Notice);
        message.exec();
        if (!guard)
            return QString();
    }
}

bool RecvFolderChecker::chooseAndStore()
{
    const QString folder = chooseFolder();
    // On cancel the stored receive path is left unchanged.
    if (folder.isEmpty())
        return false;
    GlobalConfig::instance()->setRecvPath(folder);
    return true;
}
