#include "LoadHistoryCoreItem.h"

#include "BottomBarHistory.h"
#include "CustomItem.h"
#include "CustomLoadingLabel.h"
#include "HistoryFileStatList.h"
#include "MiddleBarHistory.h"
#include "TopBarHistory.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

LoadHistoryCoreItem::LoadHistoryCoreItem(const HistoryInfo& info, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_topBar = new TopBarHistory(info, this);
    grid->addWidget(m_topBar, 0, 0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_middleBar = new MiddleBarHistory(info, this);
    connect(m_middleBar, SIGNAL(expand()), this, SLOT(expand()));
    m_fileList = new HistoryFileStatList(info.id(), this);
    m_bottomBar = new BottomBarHistory(info, this);
    body->addWidget(m_middleBar);
    body->addWidget(m_fileList);
    body->addWidget(m_bottomBar);
    grid->addLayout(body, 1, 0);

    auto* cover = new QHBoxLayout;
    cover->setContentsMargins(1, 1, 1, 1);
    m_loadingLabel =
        new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
    m_loadingLabel->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->hide();
    cover->addWidget(m_loadingLabel);
    grid->addLayout(cover, 1, 0);
}

void LoadHistoryCoreItem::setLoading(bool on)
{
    m_loadingLabel->setVisible(on);
    if (on)
        m_loadingLabel->raise();
    m_topBar->setLoading(on);
}

bool LoadHistoryCoreItem::isLoading() const
{
    return !m_loadingLabel->isHidden();
}

void LoadHistoryCoreItem::expand()
{
    if (m_fileList->isCollapsed())
        m_fileList->expand();
    else
        m_fileList->collapse();
    m_fileList->adjustSize();
    adjustSize();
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
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.end();
    QWidget::paintEvent(event);
}
