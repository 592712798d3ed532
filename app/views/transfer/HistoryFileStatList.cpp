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
    // Every stored row takes the colour of the first type: history does not
    // tell directions apart here.
    const TransTaskType type(TransTaskType::SendDirect);
    for (int added = 0; added < RowsPerLoad && count() < m_files.count(); ++added) {
        auto* row = new FileStatItem(type, m_files.at(count()), this);
        row->setFixedWidth(width() - 5);
        appendItem(row);
    }
}

void HistoryFileStatList::recvScrollMoved(int value)
{
    if (value != s_previousScroll && value == verticalScrollBar()->maximum())
        loadMore();
    s_previousScroll = value;
}

void HistoryFileStatList::resizeEvent(QResizeEvent* event)
{
    for (CustomItem* row : customItems()) {
        if (row)
            row->setFixedWidth(width() - 5);
    }
    CustomList::resizeEvent(event);
}
