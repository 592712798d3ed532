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

    // Hands then true once RECVPATH answers as an existing folder or the
    // user chose a usable folder now, false when the user cancelled; nothing
    // once context is gone. The folder is looked at aside (see PathProbe):
    // then may come before this returns or later from the event loop, and a
    // caller shows that it is checking until it comes.
    void check(QObject* context, std::function<void(bool ready)> then);
    // The chosen folder, or empty when the user cancelled.
    QString chooseFolder();
    // Asks with the folder dialog over parent, starting at RECVPATH, until the
    // user picks a folder that may receive files or cancels (empty); each
    // unusable pick is answered with the message.
    static QString chooseUsableFolder(QWidget* parent, const QString& caption,
                                      const QString& unusableMessage);
    bool chooseAndStore();

    // Tests answer the folder dialog; an empty chooser restores it.
    static void setFolderChooser(FolderChooser chooser);

private:
    RecvFolderChecker();

    static std::unique_ptr<RecvFolderChecker> s_instance;
};
