/*
 * Lays out a history card in a grid, with the top bar in row 0. Row 1 stacks the body column
 * (middle bar, file list once made, foot bar) and a cover layout for the loading animation in the
 * same cell. The middle bar's expand signal toggles the file list, which is made on first use.
 */
#include "LoadHistoryCoreItem.h"

#include "BottomBarHistory.h"
#include "CustomItem.h"
#include "CustomLoadingLabel.h"
#include "HistoryFileStatList.h"
#include "MiddleBarHistory.h"
#include "ResumeBar.h"
#include "TopBarHistory.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

LoadHistoryCoreItem::LoadHistoryCoreItem(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_historyId(info.id())
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_topBar = new TopBarHistory(info, this);
    grid->addWidget(m_topBar, 0, 0);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_middleBar = new MiddleBarHistory(info, this);
    connect(m_middleBar, SIGNAL(expand()), this, SLOT(expand()));
    m_bottomBar = new BottomBarHistory(info, this);
    m_body->addWidget(m_middleBar);
    m_body->addWidget(m_bottomBar);
    grid->addLayout(m_body, 1, 0);

    m_cover = new QHBoxLayout;
    m_cover->setContentsMargins(1, 1, 1, 1);
    // Shares cell (1, 0) with the body, so a label added here lies over it; raise() keeps it on
    // top.
    grid->addLayout(m_cover, 1, 0);
}

void LoadHistoryCoreItem::setLoading(bool on)
{
    // The animation runs for as long as its label lives: a room of many
    // cards makes it only for a card that starts loading.
    if (on && !m_loadingLabel) {
        m_loadingLabel =
            new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
        m_loadingLabel->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
        m_loadingLabel->setAlignment(Qt::AlignCenter);
        m_cover->addWidget(m_loadingLabel);
    }
    if (m_loadingLabel) {
        m_loadingLabel->setVisible(on);
        if (on)
            m_loadingLabel->raise();
    }
    m_topBar->setLoading(on);
}

bool LoadHistoryCoreItem::isLoading() const
{
    // Uses isHidden rather than isVisible, so a card that is not shown yet still counts as loading
    // once it is set.
    return m_loadingLabel && !m_loadingLabel->isHidden();
}

bool LoadHistoryCoreItem::isInUse() const
{
    const ResumeBar* resume = m_bottomBar->resumeBar();
    // A file list that has been made counts as in use even while it is collapsed.
    return isLoading() || m_fileList || (resume && resume->isBusy());
}

HistoryFileStatList* LoadHistoryCoreItem::fileList()
{
    if (!m_fileList) {
        m_fileList = new HistoryFileStatList(m_historyId, this);
        // Index 1 puts the list after the middle bar and before the foot bar.
        m_body->insertWidget(1, m_fileList);
        m_fileList->show();
    }
    return m_fileList;
}

void LoadHistoryCoreItem::expand()
{
    HistoryFileStatList* files = fileList();
    if (files->isCollapsed())
        files->expand();
    else
        files->collapse();
    files->adjustSize();
    adjustSize();
    // Only the nearest CustomItem ancestor is resized and has its size hint refreshed, so the list
    // row takes the card's new height.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* row = qobject_cast<CustomItem*>(w)) {
            row->adjustSize();
            row->updateSizeHint();
            break;
        }
    }
}

void LoadHistoryCoreItem::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.setPen(QColor(222, 222, 222));
    // The border is drawn one pixel in from the right and bottom edges, so it lies inside the
    // widget.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}
