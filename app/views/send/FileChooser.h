#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// Asks the user for files or a folder to send. The program shows the file
// dialog; tests install a chooser that answers in the user's place.
class FileChooser
{
public:
    enum Kind
    {
        Files,
        Folder,
    };

    struct Answer
    {
        bool accepted = false;
        QStringList selected;
        // The folder the dialog was showing when it closed.
        QString directory;
    };

    virtual ~FileChooser() = default;

    virtual Answer choose(QWidget* parent, const QString& startFolder, Kind kind) = 0;

    // The installed chooser, else the file dialog.
    static FileChooser& current();
    // An empty pointer restores the file dialog.
    static void install(std::unique_ptr<FileChooser> chooser);
};
