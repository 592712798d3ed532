#pragma once

#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QByteArray>
#include <QWidget>

class MainThumb;
class Send24LinkURL;
class TotalFileInfo;
class TotalProgress;

// The middle of a transfer card: the share link (share-link uploads only),
// the total progress, the file totals and the picture.
class MiddleBarTransTask : public QWidget
{
    Q_OBJECT

public:
    MiddleBarTransTask(const TransTaskType& type, const TransFileStateList& files, QWidget* parent);

    void update(const TransFileStateList& files);
    void setKey(const QString& text);
    QByteArray thumbnail() const;

    Send24LinkURL* linkLabel() const { return m_link; }
    TotalProgress* progress() const { return m_progress; }
    TotalFileInfo* fileInfo() const { return m_fileInfo; }
    MainThumb* mainThumb() const { return m_thumb; }

signals:
    void expand();

private:
    Send24LinkURL* m_link = nullptr;
    TotalProgress* m_progress;
    TotalFileInfo* m_fileInfo;
    MainThumb* m_thumb;
};
