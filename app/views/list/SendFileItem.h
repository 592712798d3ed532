#pragma once

#include "CustomItem.h"

#include <QFileInfo>

class QLabel;
class SendFileList;
class ThumbnailLoader;

// One file or folder chosen for sending: its type picture (an image file's
// own picture once read), name, size and a close button that takes it out of
// the list again.
class SendFileItem : public CustomItem
{
    Q_OBJECT

public:
    // parent is the SendFileList that will hold the row.
    SendFileItem(const QFileInfo& info, QWidget* parent);
    ~SendFileItem() override;

    QFileInfo fileInfo() const { return m_info; }

    // The full path of a drive root, else the name.
    static QString displayName(const QFileInfo& info);
    // Empty for a folder, else "<number> <unit>".
    static QString sizeText(const QFileInfo& info);

    QLabel* iconLabel() const { return m_iconLabel; }

public slots:
    void removePushed();
    void completed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SendFileList* m_list;
    QFileInfo m_info;
    QLabel* m_iconLabel;
    ThumbnailLoader* m_thumbnail;
};
