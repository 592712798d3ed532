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

    // Everything of the entry the bar's height follows: two entries with the
    // same shape make bars of the same height at the same width.
    static QString shapeOf(const HistoryInfo& info);

    // The widget in the comment cell: CommentBar, Send24LinkURL, TotalProgress
    // or the download notice.
    QWidget* contentWidget() const { return m_content; }
    MainThumb* thumb() const { return m_thumb; }

signals:
    void expand();

private:
    enum class Content
    {
        Link,
        Downloaded,
        Progress,
        KeyTransferred,
        Comment,
    };
    static Content contentOf(const HistoryInfo& info);

    QWidget* m_content = nullptr;
    MainThumb* m_thumb = nullptr;
};
