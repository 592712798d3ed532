/*
 * Holds one replaceable image-file chooser behind a static slot. On first use, current() fills the
 * slot with a chooser that opens QFileDialog, and install() puts another chooser there, which
 * later current() calls return. Installing nullptr makes the next current() create the dialog
 * chooser again.
 */
#include "ImageFileChooser.h"

#include <QFileDialog>

namespace {

class DialogChooser : public ImageFileChooser
{
public:
    QString choose(QWidget* parent, const QString& caption, const QString& folder,
                   const QString& filters, const QString& selectedFilter) override
    {
        // getOpenFileName takes the selected filter by pointer and may write the user's pick into
        // it, so it gets a local copy.
        QString selected = selectedFilter;
        return QFileDialog::getOpenFileName(parent, caption, folder, filters, &selected);
    }
};

std::unique_ptr<ImageFileChooser>& installed()
{
    // A function-local static, created on first call, that owns whichever chooser is installed.
    static std::unique_ptr<ImageFileChooser> chooser;
    return chooser;
}

} // namespace

ImageFileChooser& ImageFileChooser::current()
{
    if (!installed())
        installed() = std::make_unique<DialogChooser>();
    return *installed();
}

void ImageFileChooser::install(std::unique_ptr<ImageFileChooser> chooser)
{
    installed() = std::move(chooser);
}
