/*
 * Builds the foot of a history card from its entry, at a fixed height of 34 pixels. The three
 * receive types get an "Open Folder" button on the left. The transfer type and result then choose
 * at most one bar on the right.
 */
#include "BottomBarHistory.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "LocalPathOpener.h"
#include "ReceivedBar.h"
#include "ResumeBar.h"
#include "TransTaskType.h"

#include <QHBoxLayout>
#include <QPainter>

BottomBarHistory::BottomBarHistory(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_historyId(info.id()), m_recvPath(info.recvPath())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    const int type = info.type();
    // Only receive types get the button; the folder path comes from the entry and is checked only
    // when the button is pushed.
    if (type == TransTaskType::RecvDirect || type == TransTaskType::RecvUpload ||
        type == TransTaskType::RecvHybrid) {
        m_openFolder = new CustomButton(this);
        m_openFolder->setTextPixmaps(tr("Open Folder"), CustomFont(10, true).font(),
                                     QColor(QStringLiteral("#929292")),
                                     QColor(QStringLiteral("#757575")), Qt::AlignCenter, 0);
        m_openFolder->setHandCursor(true);
        m_openFolder->setCursor(Qt::PointingHandCursor);
        connect(m_openFolder, SIGNAL(clicked()), this, SLOT(openFolderPushed()));
        layout->addLayout(m_openFolder->wrapInHBoxLayout(Qt::AlignLeft));
    }
    layout->addStretch(1);
    const bool resumable = type == TransTaskType::SendUpload || type == TransTaskType::SendHybrid ||
                           type == TransTaskType::RecvUpload || type == TransTaskType::RecvHybrid;
    // A non-zero result on an upload or hybrid transfer shows the resume bar, and a zero result on
    // a hybrid send shows the received bar. Every other case gets no bar: a SendDirect with result
    // 1 gets neither.
    if (resumable && info.result() != 0) {
        m_resumeBar = new ResumeBar(info, this);
        layout->addWidget(m_resumeBar, 0, Qt::AlignRight);
    } else if (info.result() == 0 && type == TransTaskType::SendHybrid) {
        m_receivedBar = new ReceivedBar(info, this);
        layout->addWidget(m_receivedBar, 0, Qt::AlignRight);
    }
    setFixedHeight(34);
}

void BottomBarHistory::openFolderPushed()
{
    // A receive with no stored path does nothing; otherwise the opener is handed the message to
    // use when the folder no longer exists.
    if (m_recvPath.isEmpty())
        return;
    LocalPathOpener::open(m_recvPath, LocalPathOpener::Folder, this, tr("Folder Does Not Exist"));
}

void BottomBarHistory::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills inside a one-pixel margin and draws only the top edge; the card around it draws its
    // own border.
    painter.fillRect(QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2)),
                     QColor(QStringLiteral("#fbfbfb")));
    painter.setPen(QColor(222, 222, 222));
    painter.drawLine(0, 0, width() - 1, 0);
}
