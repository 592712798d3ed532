#include "HistoryFileStatList.h"

#include "FileStatItem.h"
#include "HistoryDao.h"

#include <QScrollBar>

namespace {
constexpr int RowsPerLoad = 5;
// Shared by every history file list: a list that reaches its end loads more
// only when the position moved there.
int s_previousScroll = 0;
} // namespace

HistoryFileStatList::HistoryFileStatList(int historyId, QWidget* parent)
    : CustomList(parent), m_historyId(historyId)
{
    setStyleSheet(QStringLiteral(
        "QListWidget{background-color:#ECECEC; border-style: solid; border-width:1px 1px 0px "
        "1px; border-color: #DEDEDE;}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is a file row of one height: the layout need not ask each.
    setUniformItemSizes(true);
    setFixedHeight(0);
    connect(verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(recvScrollMoved(int)));
}

void HistoryFileStatList::expand()
{
    if (!m_loaded) {
        m_loaded = true;
        m_files = HistoryDao::instance()->fileList(m_historyId);
        loadMore();
    }
    const int n = m_files.count();
    setFixedHeight(n == 0 ? 0 : (n < 4 ? n * 56 + 4 : 172));
}

void HistoryFileStatList::collapse()
{
    setFixedHeight(0);
}

void HistoryFileStatList::loadMore()
{
    appendDataRows(qMin(RowsPerLoad, m_files.count() - count()));
}

CustomItem* HistoryFileStatList::makeRowWidget(int row)
{
    // Every stored row takes the colour of the first type: history does not
    // tell directions apart here.
    auto* widget =
        new FileStatItem(TransTaskType(TransTaskType::SendDirect), m_files.at(row), this);
    widget->setFixedWidth(width() - 5);
    return widget;
}

void HistoryFileStatList::reuseRowWidget(CustomItem* widget, int row)
{
    widget->setFixedWidth(width() - 5);
    static_cast<FileStatItem*>(widget)->showFile(m_files.at(row));
}

void HistoryFileStatList::recvScrollMoved(int value)
{
    if (value != s_previousScroll && value == verticalScrollBar()->maximum())
        loadMore();
    s_previousScroll = value;
}

void HistoryFileStatList::resizeEvent(QResizeEvent* event)
{
    for (CustomItem* widget : dataRowWidgets())
        widget->setFixedWidth(width() - 5);
    CustomList::resizeEvent(event);
}
