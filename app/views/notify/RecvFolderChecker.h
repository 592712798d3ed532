#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// Makes sure a usable receive folder is set before a download starts, and
// lets the user choose one otherwise. Never shown: it is only the parent of
// the folder dialog.
class RecvFolderChecker : public QWidget
{
    Q_OBJECT

public:
    // Returns the chosen folder, or an empty string when cancelled.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;

    static RecvFolderChecker* instance();
    static void deleteInstance();

    // True when RECVPATH exists or the user chose a usable folder now.
    bool check();
    // The chosen folder, or empty when the user cancelled.
    QString chooseFolder();
    bool chooseAndStore();

    // Tests answer the folder dialog; an empty chooser restores it.
    static void setFolderChooser(FolderChooser chooser);

private:
    RecvFolderChecker();

    static std::unique_ptr<RecvFolderChecker> s_instance;
};
