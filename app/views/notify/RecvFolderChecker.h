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

    // Why a folder that is there cannot be written to, as a sentence to show
    // ("... (Read-only file system)"); empty when it can be, or is missing.
    using Answered = std::function<void(const QString& refusal)>;

    // Hands then true once RECVPATH answers as an existing folder or the
    // user chose a usable folder now, false when the user cancelled; nothing
    // once context is gone. The folder is looked at aside (see PathProbe):
    // then may come before this returns or later from the event loop, and a
    // caller shows that it is checking until the look answers. An asker
    // that shows what was found itself gives answered: it comes as soon as
    // the look answers, before any message or folder dialog, and a folder
    // that refuses to be written to ends the check there, without then.
    void check(QObject* context, std::function<void(bool ready)> then,
               Answered answered = Answered());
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
    // The sentence for a folder that refused writing with error (errno).
    static QString refusalText(int error);

    static std::unique_ptr<RecvFolderChecker> s_instance;
};
