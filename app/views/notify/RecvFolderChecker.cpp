#include "RecvFolderChecker.h"

#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "WritablePathChecker.h"

#include <QDir>
#include <QFileDialog>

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

bool RecvFolderChecker::check()
{
    const QString current = GlobalConfig::instance()->getRecvPath();
    if (!current.isEmpty() && QDir(current).exists())
        return true;
    CustomPopUpWidget message(tr("No Receiving Path Selected.\nPlease Select A Folder."),
                              CustomPopUpWidget::Notice);
    message.exec();
    return chooseAndStore();
}

QString RecvFolderChecker::chooseFolder()
{
    const FolderChooser chooser = chooserStore() ? chooserStore() : FolderChooser(runFolderDialog);
    for (;;) {
        const QString folder =
            chooser(this, tr("Open Directory"), GlobalConfig::instance()->getRecvPath());
        if (folder.isEmpty())
            return QString();
        if (WritablePathChecker::instance()->isWritable(folder))
            return folder;
        CustomPopUpWidget message(tr("Folder Is Unavailable For Use"), CustomPopUpWidget::Notice);
        message.exec();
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
