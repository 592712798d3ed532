/*
 * Lays out the middle of a transfer card. A grid holds the share link (SendUpload only), the total
 * progress and the file totals, with the picture to its right, at a fixed 82 pixels. update hands
 * the same file list to the progress, picture and totals. The picture's click is re-emitted as
 * this widget's expand.
 */
#include "MiddleBarTransTask.h"

#include "MainThumb.h"
#include "Send24LinkURL.h"
#include "TotalFileInfo.h"
#include "TotalProgress.h"

#include <QGridLayout>
#include <QHBoxLayout>

MiddleBarTransTask::MiddleBarTransTask(const TransTaskType& type, const TransFileStateList& files,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 10, 0);
    grid->setSpacing(3);
    if (type.value() == TransTaskType::SendUpload) {
        m_link = new Send24LinkURL(this);
        grid->addWidget(m_link, 0, 0, Qt::AlignVCenter);
    }
    m_progress = new TotalProgress(type, this);
    grid->addWidget(m_progress, 1, 0, Qt::AlignVCenter);
    m_fileInfo = new TotalFileInfo(files, this);
    grid->addWidget(m_fileInfo, 2, 0);
    // Row 0 takes any spare height, so without a link the progress and totals sit at the bottom.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 0);
    grid->setRowStretch(2, 0);

    m_thumb = new MainThumb(files, this);
    connect(m_thumb, SIGNAL(expand()), this, SIGNAL(expand()));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addLayout(grid);
    layout->addWidget(m_thumb);
    setFixedHeight(82);
}

void MiddleBarTransTask::update(const TransFileStateList& files)
{
    m_progress->update(files);
    m_thumb->update(files);
    m_fileInfo->update(files);
}

void MiddleBarTransTask::setKey(const QString& text)
{
    // A no-op for every type but SendUpload, which has no link label otherwise.
    if (m_link)
        m_link->setKey(text);
}

QByteArray MiddleBarTransTask::thumbnail() const
{
    return m_thumb->thumbnail();
}
