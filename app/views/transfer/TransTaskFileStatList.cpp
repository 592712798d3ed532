#include "TransTaskFileStatList.h"

#include "FileStatItem.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>

#include <memory>

TransTaskFileStatList::TransTaskFileStatList(const TransTaskType& type,
                                             const TransFileStateList& files, QWidget* parent)
    : CustomList(parent), m_type(type), m_states(files)
{
    setStyleSheet(QStringLiteral(
        "QListWidget{background-color:#ECECEC; border-style: solid; border-width:1px 1px 0px "
        "1px; border-color: #DEDEDE;}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(0);
}

TransTaskFileStatList::~TransTaskFileStatList()
{
    *m_alive = false;
}

void TransTaskFileStatList::expand()
{
    if (!m_built) {
        m_built = true;
        m_autoScrollRow = 0;
        QTimer::singleShot(0, this, SLOT(updateListAsync()));
    }
    const int n = m_states.count();
    setFixedHeight(n > 3 ? 172 : n * 56 + 4);
}

void TransTaskFileStatList::collapse()
{
    setFixedHeight(0);
}

void TransTaskFileStatList::updateListAsync()
{
    const TransFileStateList states = m_states;
    const std::shared_ptr<bool> alive = m_alive;
    clearAll();
    for (int i = 0; i < states.count(); ++i) {
        // The row shows what is known now, which may be newer than the copy.
        const int at = m_states.indexOf(states.at(i));
        auto* row = new FileStatItem(m_type, at >= 0 ? m_states.at(at) : states.at(i), this);
        row->setFixedWidth(width() - 5);
        appendItem(row);
        QCoreApplication::processEvents();
        if (!*alive)
            return;
    }
}

TransFileState TransTaskFileStatList::withId(const TransFileState& state, const QString& id)
{
    return TransFileState(id, state.filePath(), state.fileName(), state.fileSize(),
                          state.transSize(), state.state());
}

void TransTaskFileStatList::setRowState(int row, const TransFileState& state)
{
    if (auto* item = qobject_cast<FileStatItem*>(customItem(row)))
        item->setState(state);
}

void TransTaskFileStatList::updateState(const TransFileState& state)
{
    const int row = m_states.indexOf(state);
    if (row < 0)
        return;
    m_states.replace(state);
    if (!m_built)
        return;
    if (!m_userScrolled && state.state() == TransFileState::Done) {
        int next = m_states.count() - 1;
        for (int i = row + 1; i < m_states.count(); ++i) {
            if (m_states.at(i).state() < TransFileState::Done) {
                next = i;
                break;
            }
        }
        m_autoScrollRow = next;
        scrollToRow(next);
    }
    const QString rowId = QString::number(row);
    const int pendingAt = m_pending.indexOf(withId(state, rowId));
    if (qobject_cast<FileStatItem*>(customItem(row))) {
        setRowState(row, state);
        if (pendingAt >= 0)
            m_pending.removeAt(pendingAt);
    } else if (pendingAt >= 0) {
        m_pending.replace(withId(state, rowId));
    } else {
        m_pending.append(withId(state, rowId));
    }
    flushPending(false);
}

void TransTaskFileStatList::flushPending(bool all)
{
    const int n = m_pending.count();
    const int look = (!all && n > 4) ? 3 : n;
    int highestDone = -1;
    int i = 0;
    for (int seen = 0; seen < look && i < m_pending.count(); ++seen) {
        const TransFileState entry = m_pending.at(i);
        const int row = entry.id().toInt();
        if (row < count() && qobject_cast<FileStatItem*>(customItem(row))) {
            setRowState(row, withId(entry, m_states.at(row).id()));
            m_pending.removeAt(i);
            if (entry.state() == TransFileState::Done)
                highestDone = qMax(highestDone, row);
        } else {
            ++i;
        }
    }
    if (highestDone >= 1 && !m_userScrolled && highestDone < m_autoScrollRow)
        scrollToRow(highestDone);
}

void TransTaskFileStatList::scrollToRow(int row)
{
    if (qobject_cast<FileStatItem*>(customItem(row)))
        scrollToItem(item(row), QAbstractItemView::EnsureVisible);
}

void TransTaskFileStatList::setAllStates(int statusCode)
{
    flushPending(true);
    for (int i = 0; i < m_states.count(); ++i) {
        const TransFileState& f = m_states.at(i);
        int end;
        if (f.state() == TransFileState::Done || statusCode == 257)
            end = TransFileState::Done;
        else if (statusCode == 258)
            end = m_canceled ? FileStatItem::CancelledByUser : FileStatItem::CancelledByPeer;
        else
            end = FileStatItem::Failed;
        const TransFileState ended(f.id(), f.filePath(), f.fileName(), f.fileSize(), f.transSize(),
                                   end);
        if (end == TransFileState::Done)
            m_states.replace(ended);
        else
            updateState(ended);
    }
}

void TransTaskFileStatList::wheelEvent(QWheelEvent* event)
{
    m_userScrolled = true;
    CustomList::wheelEvent(event);
}

void TransTaskFileStatList::resizeEvent(QResizeEvent* event)
{
    for (CustomItem* row : customItems()) {
        if (row)
            row->setFixedWidth(width() - 5);
    }
    CustomList::resizeEvent(event);
}
