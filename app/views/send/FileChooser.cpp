#include "FileChooser.h"

#include <QFileDialog>

namespace {

class DialogChooser : public FileChooser
{
public:
    Answer choose(QWidget* parent, const QString& startFolder, Kind kind) override
    {
        QFileDialog dialog(parent, QString(), QString(), QString());
        dialog.setDirectory(startFolder);
        if (kind == Files) {
            dialog.setFileMode(QFileDialog::ExistingFiles);
            dialog.setOption(QFileDialog::DontResolveSymlinks, true);
        } else {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
        }
        Answer answer;
        answer.accepted = dialog.exec() == QDialog::Accepted;
        answer.selected = dialog.selectedFiles();
        answer.directory = dialog.directory().absolutePath();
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
