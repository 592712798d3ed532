#pragma once

#include "HistoryInfo.h"

#include <QWidget>

class MainThumb;

// The body of a history card: the comment, the share link or the stored
// progress, the file totals and the picture, whose click opens the file list.
class MiddleBarHistory : public QWidget
{
    Q_OBJECT

public:
    MiddleBarHistory(const HistoryInfo& info, QWidget* parent);

    // The widget in the comment cell: CommentBar, Send24LinkURL, TotalProgress
    // or the download notice.
    QWidget* contentWidget() const { return m_content; }
    MainThumb* thumb() const { return m_thumb; }

signals:
    void expand();

private:
    QWidget* m_content = nullptr;
    MainThumb* m_thumb = nullptr;
};
