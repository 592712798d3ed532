#pragma once

#include "CustomList.h"

#include <QSet>
#include <QString>

class SendFileItem;
class SendFileSummary;

// The send dialog's list of chosen files and folders: one row per absolute
// path, with the dialog's summary kept in step.
class SendFileList : public CustomList
{
    Q_OBJECT

public:
    // parent must have a slot "removedItem()", told of each row the user
    // took out.
    explicit SendFileList(QWidget* parent);
    ~SendFileList() override;

    void setTotalFile(SendFileSummary* summary) { m_summary = summary; }

    // A path already listed is not added again; its row stays unattached.
    void addFile(SendFileItem* item);
    // Called by the row right after it asked for its removal.
    void removeFile(SendFileItem* item);
    void clearFiles();

    bool contains(const QString& absolutePath) const { return m_paths.contains(absolutePath); }

signals:
    void removedItem();

private:
    SendFileSummary* m_summary = nullptr;
    QSet<QString> m_paths;
};
