#include "TransTaskFileStatList.h"

#include "AppDelays.h"
#include "FileStatItem.h"

#include <QElapsedTimer>
#include <QScrollBar>

TransTaskFileStatList::TransTaskFileStatList(const TransTaskType& type,
                                             const TransFileStateList& files, QWidget* parent)
    : CustomList(parent), m_type(type), m_states(files)
{
    setStyleSheet(QStringLiteral(
        "QListWidget{background-color:#ECECEC; border-style: solid; border-width:1px 1px 0px "
        "1px; border-color: #DEDEDE;}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is a file row of one height: the layout need not ask each.
    setUniformItemSizes(true);
    setFixedHeight(0);
    m_follow.setSingleShot(true);
    m_follow.setInterval(AppDelays::scaledMsecs(AppDelays::CardListFollow));
    connect(&m_follow, SIGNAL(timeout()), this, SLOT(followFileInProgress()));
    // A drag of the scroll bar, a click on its track or a turn of the wheel
    // over it; the list's own scrolling to the file in progress sets the
    // value and triggers nothing.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { m_userScrolled = true; });
}

TransTaskFileStatList::~TransTaskFileStatList() = default;

void TransTaskFileStatList::expand()
{
    if (!m_built) {
        m_built = true;
        m_autoScrollRow = 0;
        // A list on screen opens empty and fills once it has been drawn, so
        // that the card's first frame waits for none of its rows.
        if (isVisible())
            m_fillAfterPaint = true;
        else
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
    clearAll();
    ++m_fillRun;
    addRows(m_fillRun);
}

void TransTaskFileStatList::addRows(int run)
{
    if (run != m_fillRun)
        return;
    // The rows go in by the hundred, as many as fit in a short slice of the
    // event loop's time; the rest follow in the next passes, so that the
    // card's first frames wait for none of them. A step must stay well inside
    // the slice on a busy machine, since the slice is only checked between
    // steps.
    constexpr int RowsPerStep = 100;
    constexpr qint64 SliceMs = 4;
    QElapsedTimer slice;
    slice.start();
    const int n = m_states.count();
    while (count() < n && slice.elapsed() < SliceMs)
        appendDataRows(qMin(RowsPerStep, n - count()));
    if (count() < n)
        QTimer::singleShot(0, this, [this, run] { addRows(run); });
}

CustomItem* TransTaskFileStatList::makeRowWidget(int row)
{
    auto* widget = new FileStatItem(m_type, m_states.at(row), this);
    widget->setFixedWidth(width() - 5);
    return widget;
}

void TransTaskFileStatList::reuseRowWidget(CustomItem* widget, int row)
{
    widget->setFixedWidth(width() - 5);
    static_cast<FileStatItem*>(widget)->showFile(m_states.at(row));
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
        if (!m_follow.isActive())
            m_follow.start();
    }
    if (auto* widget = qobject_cast<FileStatItem*>(customItem(row)))
        widget->setState(state);
}

void TransTaskFileStatList::followFileInProgress()
{
    if (!m_userScrolled && m_autoScrollRow < count())
        scrollToItem(item(m_autoScrollRow), QAbstractItemView::EnsureVisible);
}

void TransTaskFileStatList::setAllStates(int statusCode)
{
    for (int i = 0; i < m_states.count(); ++i) {
        const TransFileState& f = m_states.at(i);
        // A file done stays as it is: at the end of a large transfer nearly
        // all are, and each would cost a new state and a look-up.
        if (f.state() == TransFileState::Done)
            continue;
        int end;
        if (statusCode == 257)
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

void TransTaskFileStatList::paintEvent(QPaintEvent* event)
{
    CustomList::paintEvent(event);
    if (m_fillAfterPaint) {
        m_fillAfterPaint = false;
        QTimer::singleShot(0, this, SLOT(updateListAsync()));
    }
}

void TransTaskFileStatList::wheelEvent(QWheelEvent* event)
{
    m_userScrolled = true;
    CustomList::wheelEvent(event);
}

void TransTaskFileStatList::resizeEvent(QResizeEvent* event)
{
    for (CustomItem* widget : dataRowWidgets())
        widget->setFixedWidth(width() - 5);
    CustomList::resizeEvent(event);
}
