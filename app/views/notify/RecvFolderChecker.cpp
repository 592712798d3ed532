#include "RecvFolderChecker.h"

#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "PathProbe.h"
#include "WritablePathChecker.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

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

void RecvFolderChecker::check(QObject* context, std::function<void(bool ready)> then)
{
    const QString current = GlobalConfig::instance()->getRecvPath();
    PathProbe::ask([current] { return !current.isEmpty() && QDir(current).exists(); }, context,
                   [context, then](bool exists) {
                       if (exists) {
                           then(true);
                           return;
                       }
                       // The message and the folder dialog run event loops in
                       // which the asker may go.
                       const QPointer<QObject> guard(context);
                       CustomPopUpWidget message(
                           tr("No Receiving Path Selected.\nPlease Select A Folder."),
                           CustomPopUpWidget::Notice);
                       message.exec();
                       const bool chosen = guard && instance()->chooseAndStore();
                       if (guard)
                           then(chosen);
                   });
}

QString RecvFolderChecker::chooseFolder()
{
    return chooseUsableFolder(this, tr("Open Directory"), tr("Folder Is Unavailable For Use"));
}

QString RecvFolderChecker::chooseUsableFolder(QWidget* parent, const QString& caption,
                                              const QString& unusableMessage)
{
    const FolderChooser chooser = chooserStore() ? chooserStore() : FolderChooser(runFolderDialog);
    // Both dialogs run event loops in which the parent may be closed for good.
    const QPointer<QWidget> guard(parent);
    for (;;) {
        const QString folder = chooser(parent, caption, GlobalConfig::instance()->getRecvPath());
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
    if (folder.isEmpty())
        return false;
    GlobalConfig::instance()->setRecvPath(folder);
    return true;
}
