#pragma once

#include "TransFileStateList.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class CustomButton;
class SendEmptyListView;
class SendFileList;
class SendTotalFile;

// The file area of the send dialog: the Files, Folder and Reset buttons, the
// chosen files and folders, their summary and, while nothing is chosen, a
// drop area. Files come from the choosers, from drops and from the dialog's
// owner.
class SendFileListUnit : public QWidget
{
    Q_OBJECT

public:
    explicit SendFileListUnit(QWidget* parent);
    ~SendFileListUnit() override;

    // The paths are looked at aside (see PathProbe): a drive that does not
    // answer holds no window, and the unit is busy until it answers.
    void addPaths(const QStringList& paths);
    // The listed files, and the files inside the listed folders, for a send:
    // walked aside, and handed to done on context's thread, while context
    // exists.
    void collectFiles(QObject* context, std::function<void(const TransFileStateList&)> done) const;
    // The listed entries in row order.
    QList<QFileInfo> entries() const;

    int count() const;
    bool isBusy() const { return m_busy != 0; }
    // Ends an add that is still running; the dialog is closing.
    void stop() { m_stopRequested = true; }

    SendFileList* list() const { return m_list; }
    SendEmptyListView* emptyView() const { return m_emptyView; }
    SendTotalFile* total() const { return m_total; }

signals:
    void changeItemCount();

public slots:
    void addFilesPushed();
    void addFolderPushed();
    void resetPushed();
    void removedItem();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CustomButton* makeTextButton(const QString& text, const char* slot);
    // What the drive said of a path to add.
    struct LookedAt
    {
        QFileInfo info;
        bool fileOrDir = false;
    };

    void addLoop(const QStringList& paths);
    // A row for each entry that is a file or a folder; the user is told of
    // the others.
    void addLooked(const QList<LookedAt>& looked);
    static void tellNotFileOrDir(const QString& path);
    void addEntry(const QFileInfo& info);
    // The chooser's selection, empty when cancelled; remembers its folder.
    QStringList choose(int kind);
    void showList(bool show);
    void refreshView();

    SendFileList* m_list = nullptr;
    SendEmptyListView* m_emptyView = nullptr;
    SendTotalFile* m_total = nullptr;
    int m_busy = 0;
    bool m_stopRequested = false;
};
