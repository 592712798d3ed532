/*
 * Keeps the send dialog's rows unique by absolute path and forwards each add, removal and clear to
 * the SendFileSummary once one is set. m_paths mirrors the attached rows; the constructor wires
 * removedItem to the parent's slot of the same name.
 */
#include "SendFileList.h"

#include "SendFileItem.h"
#include "SendFileSummary.h"

SendFileList::SendFileList(QWidget* parent) : CustomList(parent)
{
    setStyleSheet(QStringLiteral("QListWidget{background-color:#ECECEC; border-style: solid; "
                                 "border-width:1px 0px 1px 0px; border-color: #E7E7E7;}"));
    connect(this, SIGNAL(removedItem()), parent, SLOT(removedItem()));
}

SendFileList::~SendFileList() = default;

void SendFileList::addFile(SendFileItem* item)
{
    const QString path = item->fileInfo().absoluteFilePath();
    if (m_paths.contains(path)) {
        // A child of the list that is never attached: keep it out of sight.
        item->hide();
        return;
    }
    appendItem(item);
    m_paths.insert(path);
    if (m_summary)
        m_summary->addEntry(item->fileInfo());
}

void SendFileList::removeFile(SendFileItem* item)
{
    // Without a summary nothing changes, not even the path set, and no signal is sent.
    if (!m_summary)
        return;
    m_paths.remove(item->fileInfo().absoluteFilePath());
    m_summary->removeEntry(item->fileInfo());
    emit removedItem();
}

void SendFileList::clearFiles()
{
    clearAll();
    m_paths.clear();
    if (m_summary)
        m_summary->clear();
}
