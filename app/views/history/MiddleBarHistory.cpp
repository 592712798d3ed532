#include "MiddleBarHistory.h"

#include "CommentBar.h"
#include "CustomFont.h"
#include "MainThumb.h"
#include "Send24LinkURL.h"
#include "TextColour.h"
#include "TotalFileInfo.h"
#include "TotalProgress.h"
#include "TransTaskType.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

MiddleBarHistory::MiddleBarHistory(const HistoryInfo& info, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);

    const int type = info.type();
    if (info.result() == 0 && type == TransTaskType::SendUpload) {
        m_content = new Send24LinkURL(info.send24Info(), this);
    } else if (info.result() == 0 && type == TransTaskType::RecvUpload) {
        auto* label = new QLabel(tr("Files Have Been Successfully Downloaded To Device"), this);
        label->setWordWrap(true);
        label->setFont(CustomFont(10).font());
        setTextColour(label, QColor(0x92, 0x92, 0x92));
        m_content = label;
    } else if (info.result() != 0) {
        grid->setContentsMargins(0, 0, 10, 0);
        grid->setSpacing(3);
        m_content = new TotalProgress(info, this);
    } else if (type == TransTaskType::SendDirect || type == TransTaskType::RecvDirect) {
        m_content = new CommentBar(tr("6-Digit Key Transferred"), this);
    } else {
        m_content = new CommentBar(info.comment(), this);
    }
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
