#pragma once

#include <QString>

#include <memory>

class QWidget;

// Asks the user for an image file to open. The real one is the system's file
// dialog; tests install one that answers in the user's place.
class ImageFileChooser
{
public:
    virtual ~ImageFileChooser() = default;

    // The chosen file, or empty when the user chose none.
    virtual QString choose(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filters, const QString& selectedFilter) = 0;

    static ImageFileChooser& current();
    // Replaces the chooser; an empty pointer restores the file dialog.
    static void install(std::unique_ptr<ImageFileChooser> chooser);
};
