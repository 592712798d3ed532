/*
 * Assembles a transfer card from the title strip, middle bar, file list and bottom bar, and routes
 * file state updates to them. The title sits in grid row 0 and the body stacks in row 1. An
 * overlay layout shares row 1, so a loading animation added there later covers the body. Every
 * state goes to the file list at once, but the middle bar's summary refreshes at most once per
 * refresh interval. The end-of-transfer call refreshes it unconditionally, finishes the thumbnail
 * and shows the animation.
 */
#include "TransTaskCoreItem.h"

#include "AppDelays.h"
#include "BottomBarTransTask.h"
#include "CustomLoadingLabel.h"
#include "MainThumb.h"
#include "MiddleBarTransTask.h"
#include "TopBarTransTask.h"
#include "TransTaskFileStatList.h"
#include "TransTaskItem.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

TransTaskCoreItem::TransTaskCoreItem(const TransTaskType& type, const TransFileStateList& files,
                                     QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_top = new TopBarTransTask(type, this);
    grid->addWidget(m_top, 0, 0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_middle = new MiddleBarTransTask(type, files, this);
    connect(m_middle, SIGNAL(expand()), this, SLOT(expand()));
    m_files = new TransTaskFileStatList(type, files, this);
    m_bottom = new BottomBarTransTask(type, this);
    body->addWidget(m_middle);
    body->addWidget(m_files);
    body->addWidget(m_bottom);
    grid->addLayout(body, 1, 0);

    // The loading animation is made when the transfer ends.
    m_overlay = new QHBoxLayout;
    m_overlay->setContentsMargins(1, 1, 1, 1);
    grid->addLayout(m_overlay, 1, 0);
}

void TransTaskCoreItem::setFileState(const TransFileState& state)
{
    m_files->updateState(state);
    // A monotonic clock: the local time costs more than the rest of an update.
    if (m_lastRefresh.isValid() &&
        m_lastRefresh.elapsed() < AppDelays::scaledMsecs(AppDelays::CardSummaryRefresh))
        return;
    // Restarted only when the summary is redrawn, so a burst of states yields one refresh per
    // interval. The first call always refreshes, since the timer starts invalid.
    m_lastRefresh.start();
    m_middle->update(m_files->fileStateList());
}

void TransTaskCoreItem::setAllFileStates(const int& statusCode)
{
    m_files->setAllStates(statusCode);
    m_middle->update(m_files->fileStateList());
    // The record takes the picture once it is final.
    m_middle->mainThumb()->finish();
    // An open list is closed, through the toggle in expand, before the overlay goes up.
    if (!m_files->isCollapsed())
        expand();
    m_top->showLoading();
    // Made once; a later end call reuses the same label.
    if (!m_loading) {
        m_loading =
            new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
        m_loading->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
        m_loading->setAlignment(Qt::AlignCenter);
        m_overlay->addWidget(m_loading);
    }
    m_loading->show();
    m_loading->raise();
}

void TransTaskCoreItem::setCanceled(bool canceled)
{
    m_files->setCanceled(canceled);
}

void TransTaskCoreItem::setKey(const QString& text)
{
    m_middle->setKey(text);
}

QByteArray TransTaskCoreItem::thumbnail() const
{
    return m_middle->thumbnail();
}

TransFileStateList TransTaskCoreItem::fileStateList() const
{
    return m_files->fileStateList();
}

bool TransTaskCoreItem::isLoadingShown() const
{
    return m_loading && !m_loading->isHidden();
}

void TransTaskCoreItem::expand()
{
    // A toggle: the same slot opens and closes the list, and the middle bar's expand signal calls
    // it.
    if (m_files->isCollapsed())
        m_files->expand();
    else
        m_files->collapse();
    m_files->adjustSize();
    adjustSize();
    // The enclosing row, when it is a TransTaskItem, recomputes its size hint after the card takes
    // its new size.
    if (auto* row = qobject_cast<TransTaskItem*>(parentWidget()))
        row->updateSizeHint();
}

void TransTaskCoreItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(222, 222, 222));
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}
