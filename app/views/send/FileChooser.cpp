#include "FileChooser.h"

#include <QFileDialog>
#include <QPointer>

namespace {

class DialogChooser : public FileChooser
{
public:
    Answer choose(QWidget* parent, const QString& startFolder, Kind kind) override
    {
        // The parent may go while the dialog runs its loop (the send dialog
        // closes when its transfer begins) and takes the dialog with it: a
        // dialog on the stack would then be deleted twice.
        QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), QString(), QString());
        dialog->setDirectory(startFolder);
        if (kind == Files) {
            dialog->setFileMode(QFileDialog::ExistingFiles);
            dialog->setOption(QFileDialog::DontResolveSymlinks, true);
        } else {
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
        }
        Answer answer;
        const bool accepted = dialog->exec() == QDialog::Accepted;
        if (!dialog)
            return answer;
        answer.accepted = accepted;
        answer.selected = dialog->selectedFiles();
        answer.directory = dialog->directory().absolutePath();
        dialog->deleteLater();
        return answer;
    }
};

std::unique_ptr<FileChooser>& installed()
{
    static std::unique_ptr<FileChooser> chooser;
    return chooser;
}

} // namespace

FileChooser& FileChooser::current()
{
    if (!installed())
        installed() = std::make_unique<DialogChooser>();
    return *installed();
}

void FileChooser::install(std::unique_ptr<FileChooser> chooser)
{
    installed() = std::move(chooser);
}
