/*
 * Builds the middle of a history card from one HistoryInfo: contentOf picks what goes in the
 * comment cell from the entry's type and result, and the constructor puts that widget above the
 * file totals, with the thumbnail on the right. shapeOf reduces the same entry to a short key
 * built from the chosen content, the comment height and the number of total lines. The thumbnail's
 * expand() is passed on as the bar's own signal.
 */
#include "MiddleBarHistory.h"

#include "CommentBar.h"
#include "CustomFont.h"
#include "MainThumb.h"
#include "Send24LinkURL.h"
#include "TextColour.h"
#include "TotalFileInfo.h"
#include "TotalProgress.h"
#include "TransCountInfo.h"
#include "TransTaskType.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

// The checks run in this order. A zero result picks the link for SendUpload and the notice for
// RecvUpload. Any non-zero result picks Progress, whatever the type. Direct types get the key
// notice, and every other case shows the entry's comment.
MiddleBarHistory::Content MiddleBarHistory::contentOf(const HistoryInfo& info)
{
    const int type = info.type();
    if (info.result() == 0 && type == TransTaskType::SendUpload)
        return Content::Link;
    if (info.result() == 0 && type == TransTaskType::RecvUpload)
        return Content::Downloaded;
    if (info.result() != 0)
        return Content::Progress;
    if (type == TransTaskType::SendDirect || type == TransTaskType::RecvDirect)
        return Content::KeyTransferred;
    return Content::Comment;
}

QString MiddleBarHistory::shapeOf(const HistoryInfo& info)
{
    const Content content = contentOf(info);
    // Only a comment's own text can change the height of the comment cell; the other contents
    // count as 0.
    const int commentHeight =
        content == Content::Comment ? CommentBar::heightFor(info.comment()) : 0;
    // The totals take one line for a complete transfer and two otherwise.
    const TransCountInfo counts = info.countInfo();
    const bool oneLine = counts.fileCount() != -1 && counts.transCount() == counts.fileCount() &&
                         counts.transSize() == counts.fileSize();
    // For example, a comment entry that needs 34 pixels, with 3 of 5 files sent, gives "4/34/2",
    // since Comment is the fifth enumerator.
    return QStringLiteral("%1/%2/%3")
        .arg(static_cast<int>(content))
        .arg(commentHeight)
        .arg(oneLine ? 1 : 2);
}

MiddleBarHistory::MiddleBarHistory(const HistoryInfo& info, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);

    switch (contentOf(info)) {
    case Content::Link:
        m_content = new Send24LinkURL(info.send24Info(), this);
        break;
    case Content::Downloaded: {
        auto* label = new QLabel(tr("Files Have Been Successfully Downloaded To Device"), this);
        label->setWordWrap(true);
        label->setFont(CustomFont(10).font());
        setTextColour(label, QColor(0x92, 0x92, 0x92));
        m_content = label;
        break;
    }
    case Content::Progress:
        // The progress widget gets a right margin and tighter spacing than the other contents.
        grid->setContentsMargins(0, 0, 10, 0);
        grid->setSpacing(3);
        m_content = new TotalProgress(info, this);
        break;
    case Content::KeyTransferred:
        m_content = new CommentBar(tr("6-Digit Key Transferred"), this);
        break;
    case Content::Comment:
        m_content = new CommentBar(info.comment(), this);
        break;
    }
    // Row 0 stays empty and takes all the stretch, so the content and the totals sit at the bottom
    // of the bar.
    grid->addWidget(m_content, 1, 0, Qt::AlignVCenter);
    grid->addWidget(new TotalFileInfo(info.countInfo(), this), 2, 0);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 0);
    grid->setRowStretch(2, 0);

    outer->addLayout(grid);
    m_thumb = new MainThumb(info.countInfo().fileCount(), info.thumb(), this);
    connect(m_thumb, SIGNAL(expand()), this, SIGNAL(expand()));
    outer->addWidget(m_thumb);
}
